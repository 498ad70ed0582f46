/*
 * Builds the test settings from the shared constants, and installs settings for a scope, restoring
 * the earlier ones when the scope ends.
 */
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
    s.connectTimeoutS = BusyMachineTimeoutS;
    s.sendTimeoutS = BusyMachineTimeoutS;
    s.receiveTimeoutS = BusyMachineTimeoutS;
    return s;
}

// The current settings are copied before the new ones go in, so the destructor can restore them.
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
