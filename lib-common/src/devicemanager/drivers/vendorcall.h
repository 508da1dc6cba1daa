#pragma once

#include <QtGlobal>

// Calling conventions of the vendor libraries' entry points and callbacks, as
// their headers declare them. Only 32-bit Windows tells them apart; elsewhere
// they are empty.
#ifdef Q_OS_WIN
#define VELTRANE_STDCALL __stdcall
#define VELTRANE_CDECL __cdecl
#else
#define VELTRANE_STDCALL
#define VELTRANE_CDECL
#endif
