#include "support/clientsettings.h"

namespace testsupport {

client::ClientSettings testClientSettings()
{
    client::ClientSettings s;
    s.token = TestToken;
    s.prefixSalt = TestPrefixSalt;
    s.suffixSalt = TestSuffixSalt;
    s.vekNamespace = VekNs;
    s.ordNamespace = OrdNs;
    s.vekHost = "127.0.0.1";
    s.ordHost = "127.0.0.1";
    s.connectTimeoutS = 2;
    s.sendTimeoutS = 2;
    s.receiveTimeoutS = 2;
    return s;
}

ScopedClientSettings::ScopedClientSettings(const client::ClientSettings &settings)
    : m_saved(client::clientSettings())
{
    client::setClientSettings(settings);
}

ScopedClientSettings::~ScopedClientSettings()
{
    client::setClientSettings(m_saved);
}

} // namespace testsupport
