#pragma once
// Request digest and number formatting. Every routine returns a text of its
// own: nothing is shared between calls or threads.
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 of the bytes, 64 lowercase hexadecimal characters.
std::string sha256_hex(std::string_view text);
// sha256_hex of the prefix salt followed by the text.
std::string sha256_hex_salt_prefix(std::string_view text);
// sha256_hex of the text followed by the suffix salt.
std::string sha256_hex_salt_suffix(std::string_view text);
// Decimal text of v grouped with "," every three digits from the right.
std::string format_thousands(int64_t v);
// format_thousands of v seconds written as milliseconds (v followed by "000").
std::string format_ms_thousands(int64_t v);

// The texts each request's digest is computed over. Times are whole seconds
// since 1970-01-01 00:00:00 UTC; the terminal number is written without
// separators. The client salts them (prefix salt for the Vek operations,
// suffix salt for the two Ord ordering calls); the simulator rebuilds them
// from what it received to check the digest.
std::string getOrdDigestText(std::string_view cip, uint32_t terminalId,
                             std::string_view token, int64_t created);
std::string setOrdDigestText(int64_t idObj, uint32_t terminalId,
                             std::string_view token, int64_t created);
std::string getMealsDigestText(uint32_t terminalId, std::string_view token,
                               int64_t created);
std::string getMealsDateDigestText(uint32_t terminalId, int64_t date,
                                   std::string_view token, int64_t created);
std::string getSearchListDigestText(std::string_view stravnikToken,
                                    std::string_view searchField,
                                    std::string_view searchValue,
                                    uint32_t terminalId, std::string_view token,
                                    int64_t created);
std::string getJidelnicekObjednavkyDigestText(std::string_view stravnikToken,
                                              std::string_view cip,
                                              int32_t idVydejny);
std::string setObjednavkaDigestText(std::string_view stravnikToken,
                                    std::string_view cip, int32_t idVydejny,
                                    int64_t orderTime, int32_t idChod1,
                                    int32_t zmenaPoctuKusu1, int32_t idChod2,
                                    int32_t zmenaPoctuKusu2);
