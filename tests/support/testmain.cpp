// Shared main of every test program: an offscreen Qt application, then GoogleTest.
#include "lsansuppressions.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep tests away from the user's own files and settings.
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    // Numbers and dates as the tests spell them, whatever the machine's locale.
    QLocale::setDefault(QLocale::c());
    QApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QApplication::setApplicationName(QStringLiteral("NorvastileTests"));

    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
