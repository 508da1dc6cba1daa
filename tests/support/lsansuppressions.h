#pragma once

// LeakSanitizer settings of every test program and test tool (no Qt needed).
// Include it once per program, in the file that holds main().
// Leaks that third-party libraries keep until exit on purpose, for LeakSanitizer.
// Qt 5's offscreen platform never frees its screen.
#if defined(__GNUC__)
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:libfontconfig\n"
           // The scroller's gesture recognizer, registered once for the program.
           "leak:QScroller::grabGesture\n"
           // OpenSSL's per-thread state of a transport thread still alive at exit.
           "leak:libcrypto.so\n";
}

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
#endif
