#include "config_unit.h"

#include "platform/paths.h"

#include <QFile>

namespace config_unit {

void SetBackLight(quint8 level)
{
    QFile file(platform::paths::backlightFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QByteArray::number(level) + '\n');
}

} // namespace config_unit
