#pragma once

#include <QSet>
#include <QString>

namespace Veltrane {

// Where downloaded files go: names made from what the controller calls its
// files, kept inside the folder the operator chose and apart from each other.
class DownloadPaths
{
public:
    // The longest file name written, in UTF-8 bytes, ".part" included.
    static constexpr int MaxNameBytes = 255;
    // What a file is called while it is being written.
    static QString partPath(const QString &path);

    // A name fit for a file: the characters < > : " \ / | ? * and control
    // characters removed, lower case, without leading dots and blanks.
    static QString cleanName(const QString &name);

    explicit DownloadPaths(QString folder);

    QString folder() const { return m_folder; }

    // name with "_" after its part before the first dot when that part is a
    // device name of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case,
    // trailing blanks as Windows ignores them): "con.csv" becomes
    // "con_.csv". Other names are returned as they are.
    static QString avoidDeviceName(const QString &name);

    // "<folder>/<stem><extension>", or with " (2)", " (3)" ... after the stem
    // when the path was given before by this object, is being written by a
    // download (claim), or is on disk already (or its ".part"). The stem is
    // shortened so that the name, with ".part", stays within MaxNameBytes.
    // A device name is avoided (avoidDeviceName). Empty when the name would
    // be empty, "." or "..", or would leave the folder.
    QString take(const QString &stem, const QString &extension);

    // The paths of downloads under way, on any thread.
    static void claim(const QString &path);
    static void release(const QString &path);
    static bool isClaimed(const QString &path);

private:
    QString m_folder;
    QSet<QString> m_taken;
};

} // namespace Veltrane
