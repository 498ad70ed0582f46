#pragma once
// The configuration screen's module. SetBackLight needs nothing of the screen
// itself, so the issuing screen can call it while it is being created.
#include <QtGlobal>

namespace config_unit {

// Writes the level in decimal and a line end to the backlight brightness
// file; a missing or read-only file leaves the brightness as it was.
void SetBackLight(quint8 level);

} // namespace config_unit
