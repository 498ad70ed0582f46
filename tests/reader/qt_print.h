#pragma once
// Kept for the tests that include it by this name: the printer lives in
// support/ and reaches every test binary.
#include "support/qt_print.h"
