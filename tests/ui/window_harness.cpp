// The window tests' precompiled header is built with this file (tests/CMakeLists.txt).
#include "window_harness.h"
