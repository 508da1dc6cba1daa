/*
 * Exports the library's symbols while it is being built, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(VELTRANE_CORE_LIBRARY)
#define VELTRANE_CORE_EXPORT Q_DECL_EXPORT
#else
#define VELTRANE_CORE_EXPORT Q_DECL_IMPORT
#endif
