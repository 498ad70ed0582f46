#pragma once
// Every device path and system file the terminal touches, in one place.
// An environment variable may redirect each one (tests, benches, the demo).
#include <QString>

namespace platform::paths {

QString serialDevice();   // IMEALTOR_SERIAL_DEVICE, else /dev/ttyAMA0
QString gpioRoot();       // IMEALTOR_GPIO_ROOT, else /sys/class/gpio
QString backlightFile();  // IMEALTOR_BACKLIGHT_FILE, else /sys/class/backlight/rpi_backlight/brightness
QString printerDevice();  // IMEALTOR_PRINTER_DEVICE, else /dev/usb/lp0

} // namespace platform::paths
