#pragma once
// The reply-reader fuzz target and what its seed corpus test asks of it.
#include <cstddef>
#include <cstdint>
#include <string>

// libFuzzer's entry: the bytes are one server reply (an HTTP response or a
// bare envelope), read by the receive half of every stub.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// How many of the eleven receive halves read the bytes as their reply. Puts
// the namespaces below into the client settings in force.
int replyReadersAccepting(const std::string &bytes);

// The service namespaces the fuzz target's contexts use (the seeds' URIs).
inline constexpr const char *FuzzVekNamespace = "http://vek.test.invalid/";
inline constexpr const char *FuzzOrdNamespace = "http://ord.test.invalid/";
