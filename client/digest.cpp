#include "digest.h"

#include "client_settings.h"

#include <openssl/evp.h>

#include <stdexcept>

std::string sha256_hex(std::string_view text)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    // The one-shot call keeps no state outside this frame, so any number of
    // threads may digest at once.
    if (EVP_Digest(text.data(), text.size(), md, &mdLength, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(mdLength * 2);
    for (unsigned int i = 0; i < mdLength; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 0x0f]);
    }
    return out;
}

std::string sha256_hex_salt_prefix(std::string_view text)
{
    std::string joined = client::clientSettings().prefixSalt;
    joined.append(text);
    return sha256_hex(joined);
}

std::string sha256_hex_salt_suffix(std::string_view text)
{
    std::string joined(text);
    joined.append(client::clientSettings().suffixSalt);
    return sha256_hex(joined);
}

namespace {

// Groups the digits of a decimal text by three from the right; a leading
// minus sign stays in front of the first group.
std::string groupDigits(const std::string &decimal)
{
    const size_t signLength = (!decimal.empty() && decimal[0] == '-') ? 1 : 0;
    const size_t digits = decimal.size() - signLength;
    std::string out(decimal, 0, signLength);
    out.reserve(decimal.size() + digits / 3);
    for (size_t i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0)
            out.push_back(',');
        out.push_back(decimal[signLength + i]);
    }
    return out;
}

} // namespace

std::string format_thousands(int64_t v)
{
    return groupDigits(std::to_string(v));
}

std::string format_ms_thousands(int64_t v)
{
    // Appending the digits instead of multiplying keeps every int64 second
    // count representable.
    return groupDigits(std::to_string(v) + "000");
}

std::string getOrdDigestText(std::string_view cip, uint32_t terminalId,
                             std::string_view token, int64_t created)
{
    std::string text(cip);
    text += std::to_string(terminalId);
    text += token;
    text += format_ms_thousands(created);
    return text;
}

std::string setOrdDigestText(int64_t idObj, uint32_t terminalId,
                             std::string_view token, int64_t created)
{
    std::string text = format_thousands(idObj);
    text += std::to_string(terminalId);
    text += token;
    text += format_ms_thousands(created);
    return text;
}

std::string getMealsDigestText(uint32_t terminalId, std::string_view token,
                               int64_t created)
{
    std::string text = std::to_string(terminalId);
    text += token;
    text += format_ms_thousands(created);
    return text;
}

std::string getMealsDateDigestText(uint32_t terminalId, int64_t date,
                                   std::string_view token, int64_t created)
{
    std::string text = std::to_string(terminalId);
    text += format_ms_thousands(date);
    text += token;
    text += format_ms_thousands(created);
    return text;
}

std::string getSearchListDigestText(std::string_view stravnikToken,
                                    std::string_view searchField,
                                    std::string_view searchValue,
                                    uint32_t terminalId, std::string_view token,
                                    int64_t created)
{
    std::string text(stravnikToken);
    text += searchField;
    text += searchValue;
    text += std::to_string(terminalId);
    text += token;
    text += format_ms_thousands(created);
    return text;
}

std::string getJidelnicekObjednavkyDigestText(std::string_view stravnikToken,
                                              std::string_view cip,
                                              int32_t idVydejny)
{
    std::string text(stravnikToken);
    text += cip;
    text += std::to_string(idVydejny);
    return text;
}

std::string setObjednavkaDigestText(std::string_view stravnikToken,
                                    std::string_view cip, int32_t idVydejny,
                                    int64_t orderTime, int32_t idChod1,
                                    int32_t zmenaPoctuKusu1, int32_t idChod2,
                                    int32_t zmenaPoctuKusu2)
{
    std::string text(stravnikToken);
    text += cip;
    text += std::to_string(idVydejny);
    text += format_ms_thousands(orderTime);
    text += std::to_string(idChod1);
    text += std::to_string(zmenaPoctuKusu1);
    text += std::to_string(idChod2);
    text += std::to_string(zmenaPoctuKusu2);
    return text;
}
