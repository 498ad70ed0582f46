#include "client_settings.h"

#include <mutex>

namespace client {

namespace {

// Defaults that let the program run before a secrets file exists: the
// namespaces the services are known under and the local machine as the
// server. The token and the salts have no default; they are the server's.
ClientSettings defaultSettings()
{
    ClientSettings s;
    s.vekNamespace = "http://vek.canteen.example/";
    s.ordNamespace = "http://ord.canteen.example/";
    s.vekHost = "127.0.0.1";
    s.ordHost = "127.0.0.1";
    return s;
}

std::mutex &settingsMutex()
{
    static std::mutex m;
    return m;
}

ClientSettings &currentSettings()
{
    static ClientSettings s = defaultSettings();
    return s;
}

} // namespace

ClientSettings clientSettings()
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    return currentSettings();
}

void setClientSettings(const ClientSettings &settings)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    currentSettings() = settings;
}

} // namespace client
