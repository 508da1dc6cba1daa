#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace Veltrane {

// The questions the dialogs ask through the desktop (folder and file
// choosers) and the opening of documents by their default viewer. Tests
// replace them; an empty function restores the desktop's own. GUI thread only.
class DesktopServices
{
public:
    using DirectoryQuestion =
        std::function<QString(QWidget *parent, const QString &caption, const QString &start)>;
    using OpenFileQuestion = std::function<QString(QWidget *parent, const QString &caption,
                                                   const QString &start, const QString &filter)>;
    using UrlOpener = std::function<bool(const QUrl &url)>;

    // An existing folder (directories only, symbolic links not resolved);
    // empty when the operator cancels.
    static QString existingDirectory(QWidget *parent, const QString &caption, const QString &start);
    // A file to read; empty when the operator cancels.
    static QString openFileName(QWidget *parent, const QString &caption, const QString &start,
                                const QString &filter);
    static bool openUrl(const QUrl &url);

    static void setDirectoryQuestion(DirectoryQuestion question);
    static void setOpenFileQuestion(OpenFileQuestion question);
    static void setUrlOpener(UrlOpener opener);
};

} // namespace Veltrane
