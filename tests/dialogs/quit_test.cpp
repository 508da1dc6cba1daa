// Quitting while a download streams without end: the client exits, at once.

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(Quit, DuringAnEndlessDownloadTheClientExitsWithinSeconds)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(VELTRANE_QUIT_PROGRAM), QStringList());
    ASSERT_TRUE(client.waitForFinished(120000)) << "the client hangs";
    const QString output = QString::fromLocal8Bit(client.readAll());
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    const QRegularExpressionMatch teardown =
        QRegularExpression(QStringLiteral("teardown (\\d+) ms")).match(output);
    ASSERT_TRUE(teardown.hasMatch()) << output.toStdString();
    EXPECT_LT(teardown.captured(1).toInt(), 10000) << output.toStdString();
}

// A task of the pool that holds the last reference to the client's data
// lets the program end, also when the event loop is over by then.
TEST(Quit, TheLastReferenceLetGoOnAPoolThreadLetsTheProgramEnd)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(VELTRANE_QUIT_PROGRAM),
                 {QStringLiteral("--last-reference-on-a-pool-thread")});
    const bool ended = client.waitForFinished(60000);
    if (!ended)
        client.kill();
    const QString output = QString::fromLocal8Bit(client.readAll());
    ASSERT_TRUE(ended) << "the program hangs: " << output.toStdString();
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("released"))) << output.toStdString();
}
