#pragma once
// Client settings for the tests: one known set (token, salts, service
// namespaces, hosts on 127.0.0.1, short time-outs) and a scope that puts
// settings in force and restores the ones before it. Tests using it link
// imealtor_test_client.
#include "client/client_settings.h"

#include <string>

namespace testsupport {

inline const std::string TestToken = "1234567890123456";
// Salts of the right lengths (10 letters and digits, 14 letters); not the
// server's.
inline const std::string TestPrefixSalt = "Ab12Cd34Ef";
inline const std::string TestSuffixSalt = "AbcdefGhijklMn";
inline const std::string VekNs = "http://vek.test.invalid/";
inline const std::string OrdNs = "http://ord.test.invalid/";

// The values above, hosts 127.0.0.1 and 2 s time-outs, so that a server
// that never answers ends a test's call quickly.
client::ClientSettings testClientSettings();

class ScopedClientSettings
{
public:
    ScopedClientSettings() : ScopedClientSettings(testClientSettings()) { }
    explicit ScopedClientSettings(const client::ClientSettings &settings);
    ~ScopedClientSettings();
    ScopedClientSettings(const ScopedClientSettings &) = delete;
    ScopedClientSettings &operator=(const ScopedClientSettings &) = delete;

private:
    client::ClientSettings m_saved;
};

} // namespace testsupport
