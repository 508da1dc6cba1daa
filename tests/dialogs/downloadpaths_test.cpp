// File names for downloads: cleaned, inside the chosen folder, short enough,
// apart from each other.

#include "dialogs/downloadpaths.h"
#include "dialogs/logfiledialog.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

using namespace Veltrane;

TEST(DownloadPaths, CleanNames)
{
    // Names are lowered, and separators, reserved characters and control characters (tab, newline,
    // 0x7f, 0x9f) drop out without a substitute. Leading dots and blanks go as well, counted after
    // the separators: "../../etc/passwd" leaves four dots in front, which are then removed. Dots
    // inside and a trailing dot or blank stay, and a name can end up empty.
    const struct
    {
        QString name;
        QString clean;
    } cases[] = {
        {"Pass 12: East/West", "pass 12 eastwest"},
        {"Run 3/4", "run 34"},
        {"<>:\"\\/|?*", ""},
        {"..", ""},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\Windows\\win.ini", "windowswin.ini"},
        {"/etc/passwd", "etcpasswd"},
        {"C:\\Temp\\Run", "ctemprun"},
        {"\\\\server\\share\\x", "serversharex"},
        {QString("tab\there\nnew\x7f" "line\r") + QChar(0x9f), "tabherenewline"},
        {"  . .hidden", "hidden"},
        {"ÄÖ Ünïcode", "äö ünïcode"},
        {"name. ", "name. "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadPaths::cleanName(c.name), c.clean) << c.name.toStdString();
}

TEST(DownloadPaths, LogFileNamesFollowDateAndName)
{
    // 14:25:01.123 becomes "142501-123", with milliseconds so that logs started within one second
    // still differ.
    const QDateTime when(QDate(2024, 1, 31), QTime(14, 25, 1, 123), Qt::LocalTime);
    EXPECT_EQ(LogFileDialog::fileStem(when, "Pass 12: East/West"),
              "20240131-142501-123 pass 12 eastwest");
    // Only removed characters: a blank before the extension.
    EXPECT_EQ(LogFileDialog::fileStem(when, "?*"), "20240131-142501-123 ");
    // Shown in local time whatever the model gave.
    EXPECT_EQ(LogFileDialog::fileStem(when.toUTC(), "x"), "20240131-142501-123 x");

    // take() keeps the trailing blank of such a stem and does not trim or refuse it.
    QTemporaryDir dir;
    DownloadPaths paths(dir.path());
    EXPECT_EQ(paths.take(LogFileDialog::fileStem(when, "?*"), ".csv"),
              dir.filePath("20240131-142501-123 .csv"));
}

TEST(DownloadPaths, NamesStayInTheFolder)
{
    QTemporaryDir dir;
    DownloadPaths paths(dir.path());
    // An empty result is the refusal. Without an extension, an empty stem, "." and ".." are not
    // file names, and a slash or backslash anywhere is refused, not cleaned: that is for
    // cleanName() to do beforehand.
    for (const QString &stem : {QString(), QString("."), QString(".."), QString("a/b"),
                                QString("../x"), QString("/etc/passwd"), QString("a\\b")})
        EXPECT_EQ(paths.take(stem, QString()), QString()) << stem.toStdString();
    // The whole name is judged, not the stem: ".." with ".cdf" is "...cdf", an ordinary file name.
    EXPECT_EQ(paths.take("..", ".cdf"), dir.filePath("...cdf"));
    const QString path = paths.take("run", ".cdf");
    EXPECT_EQ(path, dir.filePath("run.cdf"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());

    // Braces, because with parentheses this line would declare a function. An empty folder gives
    // no path, rather than one in the current directory.
    DownloadPaths noFolder{QString()};
    EXPECT_EQ(noFolder.take("run", ".cdf"), QString());
}

TEST(DownloadPaths, DuplicatesAndDownloadsUnderWayGetNumbers)
{
    QTemporaryDir dir;
    // No file is created here, so the numbers come from the names this object has already handed
    // out. The extension belongs to the name, so "run.csv" is still free.
    DownloadPaths batch(dir.path());
    EXPECT_EQ(batch.take("run", ".cdf"), dir.filePath("run.cdf"));
    EXPECT_EQ(batch.take("run", ".cdf"), dir.filePath("run (2).cdf"));
    EXPECT_EQ(batch.take("run", ".cdf"), dir.filePath("run (3).cdf"));
    EXPECT_EQ(batch.take("run", ".csv"), dir.filePath("run.csv"));

    // What is on disk is never taken: a file, a part being written, a
    // folder, a dangling link.
    for (const QString &name : {QString("old.cdf"), QString("partial.cdf.part")}) {
        // "partial.cdf.part" blocks "partial.cdf", since a download to that path would write to
        // the same part.
        QFile existing(dir.filePath(name));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.cdf"));
    // QFile::exists() follows links and reports false for this one, so a check by that alone would
    // hand out the link's name.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("link.cdf")));
    DownloadPaths next(dir.path());
    for (const char *stem : {"old", "partial", "folder", "link"})
        EXPECT_EQ(next.take(stem, ".cdf"), dir.filePath(QString("%1 (2).cdf").arg(stem))) << stem;

    // A path a download still writes to is numbered, also in a later batch.
    DownloadPaths::claim(dir.filePath("run.cdf"));
    // Claims are shared by all DownloadPaths objects, while names handed out are known only to the
    // object that gave them. With both paths claimed, a new object goes on to (3).
    DownloadPaths::claim(dir.filePath("run (2).cdf"));
    DownloadPaths later(dir.path());
    EXPECT_EQ(later.take("run", ".cdf"), dir.filePath("run (3).cdf"));
    DownloadPaths::release(dir.filePath("run.cdf"));
    DownloadPaths::release(dir.filePath("run (2).cdf"));
    EXPECT_FALSE(DownloadPaths::isClaimed(dir.filePath("run.cdf")));
    // After the release nothing holds the name: no file was written, and what batch handed out
    // does not bind a new object.
    DownloadPaths afterwards(dir.path());
    EXPECT_EQ(afterwards.take("run", ".cdf"), dir.filePath("run.cdf"));
}

TEST(DownloadPaths, LongNamesAreCutToFitWithThePartSuffix)
{
    QTemporaryDir dir;
    // In UTF-8 the stems take 300, 600 and 1200 bytes, all beyond the 255 that a file name may
    // have.
    const QString stems[] = {
        QString(300, 'a'),
        QString(300, QChar(0xe9)),                       // two bytes each
        QString::fromUtf8("\xf0\x9d\x84\x9e").repeated(300), // four bytes, a surrogate pair
    };
    for (const QString &stem : stems) {
        DownloadPaths paths(dir.path());
        // The second copy also needs room for " (2)", so its stem is cut four bytes shorter, not
        // the number or the extension.
        for (int copy = 1; copy <= 2; ++copy) {
            const QString path = paths.take(stem, ".cdf");
            const QString name = QFileInfo(path).fileName();
            const QByteArray bytes = (name + ".part").toUtf8();
            EXPECT_LE(bytes.size(), 255);
            // Whole characters are cut, so up to three bytes may stay unused. ".cdf.part" takes 9
            // and leaves 246: 61 four-byte characters fill 244 of them, 253 in all.
            EXPECT_GT(bytes.size(), 255 - 4);
            // Half a surrogate pair would not survive the way to UTF-8 and back.
            EXPECT_EQ(QString::fromUtf8(bytes), name + ".part"); // no broken character
            EXPECT_TRUE(name.endsWith(copy == 1 ? QString(".cdf") : QString(" (2).cdf")));
            EXPECT_TRUE(stem.startsWith(name.left(10)));
            // The file system takes it.
            QFile file(DownloadPaths::partPath(path));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
            file.close();
            // With the file gone, the (2) of the next round can come only from the object's
            // memory.
            file.remove();
        }
    }
}

TEST(DownloadPaths, WindowsDeviceNamesGetAnUnderscore)
{
    // What counts is the part before the first dot, in any case and without trailing blanks; the
    // underscore goes right behind the device name. For ".con" that part is empty, and "com10" and
    // "lpt0" are no device names.
    const struct
    {
        QString name;
        QString safe;
    } cases[] = {
        {"con", "con_"},
        {"CON.txt", "CON_.txt"},
        {"con.txt.cdf", "con_.txt.cdf"},
        {"com1", "com1_"},
        {"Lpt9.csv", "Lpt9_.csv"},
        {"aux.cdf", "aux_.cdf"},
        {"nul", "nul_"},
        {"prn .cdf", "prn_ .cdf"}, // Windows ignores the blank
        {"com10", "com10"},
        {"console", "console"},
        {"lpt0.csv", "lpt0.csv"},
        {"xcon.cdf", "xcon.cdf"},
        {".con", ".con"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadPaths::avoidDeviceName(c.name), c.safe) << c.name.toStdString();

    // On every platform, in the paths downloads take.
    QTemporaryDir dir;
    DownloadPaths paths(dir.path());
    EXPECT_EQ(paths.take("con", ".cdf"), dir.filePath("con_.cdf"));
    // "con (2)" is no longer a device name, so the numbered copy needs no underscore.
    EXPECT_EQ(paths.take("con", ".cdf"), dir.filePath("con (2).cdf"));
    EXPECT_EQ(paths.take("com1.run", ".csv"), dir.filePath("com1_.run.csv"));
    // A long name keeps its room for ".part".
    const QString path = paths.take("con." + QString(300, 'a'), ".cdf");
    // The underscore has to be counted in the cut: a name first cut to 250 bytes and then given
    // one more would reach 256 with ".part".
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("con_."));
    EXPECT_LE((QFileInfo(path).fileName() + ".part").toUtf8().size(), 255);
}
