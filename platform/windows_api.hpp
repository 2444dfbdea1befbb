#pragma once
// <windows.h> as the Windows code includes it: without the rarely used parts, and without the
// min and max macros that clash with the standard library's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
