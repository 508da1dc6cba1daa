/*
 * Turns names into file paths that stay inside one folder and do not collide. take() builds a
 * candidate, shortens it to the byte limit and counts up until the path is free in its own set,
 * among the claims and on disk. The claims are shared by the whole program behind a mutex, while
 * each object's m_taken has no lock, so calls on one object must not overlap.
 */
#include "dialogs/downloadpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace Veltrane {

namespace {

const QString PartSuffix = QStringLiteral(".part");

// One spelling per file: absolute, clean, and on Windows in one case.
QString pathKey(const QString &path)
{
    // "/data/a/../B.csv" becomes "/data/B.csv", so both spellings meet in one key. Claims and
    // m_taken must be looked up by this key, not by the raw path.
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    return key.toLower();
#else
    return key;
#endif
}

// Guards the map below; claims() does not lock, so its callers hold this first. The value counts
// the claims on a path.
QMutex claimsMutex;
QHash<QString, int> &claims()
{
    static QHash<QString, int> paths;
    return paths;
}

// text cut to at most bytes UTF-8 bytes, never inside a surrogate pair.
QString cutToBytes(const QString &text, int bytes)
{
    // Cut one UTF-16 unit at a time: "aé" is 3 bytes, so a limit of 2 leaves "a". A limit of zero
    // or less gives an empty text.
    QString result = text;
    while (!result.isEmpty() && result.toUtf8().size() > bytes) {
        result.chop(1);
        if (!result.isEmpty() && result.at(result.size() - 1).isHighSurrogate())
            result.chop(1);
    }
    return result;
}

// Something of that name in the folder, a dangling link too.
bool onDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString DownloadPaths::partPath(const QString &path)
{
    return path + PartSuffix;
}

QString DownloadPaths::cleanName(const QString &name)
{
    static const QString removed = QStringLiteral("<>:\"\\/|?*");
    QString clean;
    clean.reserve(name.size());
    for (const QChar ch : name) {
        if (removed.contains(ch) || ch.category() == QChar::Other_Control)
            continue;
        clean.append(ch);
    }
    clean = clean.toLower();
    int start = 0;
    // Done after the removal, which can bring a dot or blank to the front: ":.A" ends as "a".
    while (start < clean.size() && (clean.at(start) == QLatin1Char('.') || clean.at(start).isSpace()))
        ++start;
    return clean.mid(start);
}

QString DownloadPaths::avoidDeviceName(const QString &name)
{
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9]) *$"),
        QRegularExpression::CaseInsensitiveOption);
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    if (!device.match(base).hasMatch())
        return name;
    // The pattern allows blanks only after the word, so the trimmed length is where the "_" goes:
    // "com1 .csv" becomes "com1_ .csv".
    const int word = base.trimmed().size();
    return name.left(word) + QLatin1Char('_') + name.mid(word);
}

DownloadPaths::DownloadPaths(QString folder) : m_folder(std::move(folder)) {}

QString DownloadPaths::take(const QString &stem, const QString &extension)
{
    if (m_folder.isEmpty())
        return QString();
    const QDir folder(m_folder);
    const QString folderKey = pathKey(folder.absolutePath());
    for (int copy = 1;; ++copy) {
        const QString suffix = copy == 1 ? QString() : QStringLiteral(" (%1)").arg(copy);
        // With ".csv" the first try leaves 255 - 9 = 246 bytes for the stem, and " (2)" leaves
        // 242.
        const int room = MaxNameBytes - (suffix + extension + PartSuffix).toUtf8().size();
        QString cut = cutToBytes(stem, room);
        QString name = avoidDeviceName(cut + suffix + extension);
        // A long stem such as "con." and 300 letters already fills the room, so the added "_"
        // needs one byte less of it.
        if (name.size() > (cut + suffix + extension).size()) { // room for the "_"
            cut = cutToBytes(stem, room - 1);
            name = avoidDeviceName(cut + suffix + extension);
        }
        if (cut.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || QDir::isAbsolutePath(name))
            return QString();
        const QString path = folder.filePath(name);
        const QString key = pathKey(path);
        if (pathKey(QFileInfo(key).absolutePath()) != folderKey)
            return QString();
        // A leftover part counts as taken because DownloadFileTask refuses to open an existing
        // one.
        if (m_taken.contains(key) || isClaimed(path) || onDisk(path) || onDisk(partPath(path)))
            continue;
        m_taken.insert(key);
        return path;
    }
}

void DownloadPaths::claim(const QString &path)
{
    QMutexLocker lock(&claimsMutex);
    ++claims()[pathKey(path)];
}

void DownloadPaths::release(const QString &path)
{
    QMutexLocker lock(&claimsMutex);
    const QString key = pathKey(path);
    auto it = claims().find(key);
    if (it == claims().end())
        return;
    // isClaimed() only asks whether the key is there, so a count of zero must be erased. After two
    // claims, the first release leaves the path claimed.
    if (--it.value() <= 0)
        claims().erase(it);
}

bool DownloadPaths::isClaimed(const QString &path)
{
    QMutexLocker lock(&claimsMutex);
    return claims().contains(pathKey(path));
}

} // namespace Veltrane
