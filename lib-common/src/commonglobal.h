/*
 * Exports marked symbols while the library is built, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(VELTRANE_COMMON_LIBRARY)
#define VELTRANE_COMMON_EXPORT Q_DECL_EXPORT
#else
#define VELTRANE_COMMON_EXPORT Q_DECL_IMPORT
#endif
