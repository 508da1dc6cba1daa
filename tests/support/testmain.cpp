// Shared main of every test program: an offscreen Qt application, then GoogleTest.
#include <gmock/gmock.h>

#include <QApplication>
#include <QStandardPaths>

// Leaks that third-party libraries keep until exit on purpose, for LeakSanitizer.
// Qt 5's offscreen platform never frees its screen.
#if defined(__GNUC__)
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:libfontconfig\n"
           // OpenSSL's per-thread state of a transport thread still alive at exit.
           "leak:libcrypto.so\n";
}

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep tests away from the user's own files and settings.
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QApplication::setApplicationName(QStringLiteral("NorvastileTests"));

    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
