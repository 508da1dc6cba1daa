#include "drivertest.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// A program returns from main() with an ACCES I/O and an NI-DAQ device
// sampling (exitprogram.cpp). Nothing of the drivers may run after main():
// on Windows the other threads are gone by then and NI-DAQmx is being
// unloaded.
TEST(DriverExit, NothingIsTornDownAfterMainReturns)
{
    QProcess program;
    program.start(QStringLiteral(VELTRANE_DRIVER_EXIT_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool finished = program.waitForFinished(60000);
    if (!finished) {
        program.kill();
        program.waitForFinished(10000);
    }
    ASSERT_TRUE(finished) << "the program hangs at exit";
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(err);
    EXPECT_EQ(program.exitCode(), 0) << qPrintable(err);

    EXPECT_EQ(out.toStdString(), "nicaiu before the first scan: not loaded\n"
                                 "nicaiu after the first scan: loaded\n"
                                 "ACCESIO-Adc started: yes\n"
                                 "Dev1 started: yes\n"
                                 "card waits for its interrupt: yes\n");

    const int returned = err.indexOf(QLatin1String("main returns"));
    ASSERT_GE(returned, 0) << qPrintable(err);
    const QString afterMain = err.mid(returned);
    EXPECT_FALSE(afterMain.contains(QLatin1String("aiowdm: abort"))) << qPrintable(afterMain);
    EXPECT_FALSE(afterMain.contains(QLatin1String("nicaiu: DAQmxStopTask"))) << qPrintable(afterMain);
    EXPECT_FALSE(afterMain.contains(QLatin1String("nicaiu: DAQmxClearTask")))
        << qPrintable(afterMain);
    EXPECT_FALSE(err.contains(QLatin1String("Acces IO Acquisition Thread Exiting!")));
}

} // namespace
