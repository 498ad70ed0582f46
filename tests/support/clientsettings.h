#pragma once
// Client settings for the tests: one known set (token, salts, service
// namespaces, hosts on 127.0.0.1, time-outs at the busy-machine bound) and a
// scope that puts settings in force and restores the ones before it. Tests
// using it link imealtor_test_client.
#include "client/client_settings.h"
#include "support/busymachine.h"

#include <string>

namespace testsupport {

inline const std::string TestToken = "1234567890123456";
// Salts of the right lengths (10 letters and digits, 14 letters); not the
// server's.
inline const std::string TestPrefixSalt = "Ab12Cd34Ef";
inline const std::string TestSuffixSalt = "AbcdefGhijklMn";
inline const std::string VekNs = "http://vek.test.invalid/";
inline const std::string OrdNs = "http://ord.test.invalid/";

// The values above, hosts 127.0.0.1 and time-outs at the busy-machine bound.
client::ClientSettings testClientSettings();
// The settings with ShortTimeoutS time-outs, for a test whose server is made
// not to answer: its call ends as "no reply" within seconds.
inline client::ClientSettings withShortTimeouts(client::ClientSettings settings)
{
    settings.connectTimeoutS = ShortTimeoutS;
    settings.sendTimeoutS = ShortTimeoutS;
    settings.receiveTimeoutS = ShortTimeoutS;
    return settings;
}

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
