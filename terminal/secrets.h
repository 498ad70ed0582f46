#pragma once
// The secrets file beside the program ("iMealtor-secrets.ini", readable by the
// service's user only): what the service client needs and iMealtor.ini must
// not hold. Its values are never logged or shown.
#include "client/client_settings.h"

#include <QString>

namespace secrets {

// The [Service] section over `base`: a missing file or key keeps the base
// value. Throws platform::SettingsError when the file exists but cannot be
// read.
client::ClientSettings readClientSettings(const QString &path, const client::ClientSettings &base);

} // namespace secrets
