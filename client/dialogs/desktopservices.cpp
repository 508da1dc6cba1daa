/*
 * Routes each folder, file and URL request to a replacement function if one is set, otherwise to
 * Qt. The replacements are process-wide: the setters write them and the request methods look them
 * up on every call, so a change applies from the next request.
 */
#include "dialogs/desktopservices.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace Veltrane {

namespace {

// Returned by reference so the setter can assign to the same object the request reads. Being a
// local static, it is built on first use, whatever the initialization order of other files.
DesktopServices::DirectoryQuestion &directoryQuestion()
{
    static DesktopServices::DirectoryQuestion question;
    return question;
}

DesktopServices::OpenFileQuestion &openFileQuestion()
{
    static DesktopServices::OpenFileQuestion question;
    return question;
}

DesktopServices::UrlOpener &urlOpener()
{
    static DesktopServices::UrlOpener opener;
    return opener;
}

} // namespace

QString DesktopServices::existingDirectory(QWidget *parent, const QString &caption,
                                           const QString &start)
{
    // An empty std::function tests false, and calling it would throw std::bad_function_call.
    if (directoryQuestion())
        return directoryQuestion()(parent, caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start,
                                             QFileDialog::ShowDirsOnly
                                                 | QFileDialog::DontResolveSymlinks);
}

QString DesktopServices::openFileName(QWidget *parent, const QString &caption,
                                      const QString &start, const QString &filter)
{
    if (openFileQuestion())
        return openFileQuestion()(parent, caption, start, filter);
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

bool DesktopServices::openUrl(const QUrl &url)
{
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void DesktopServices::setDirectoryQuestion(DirectoryQuestion question)
{
    // Stays in force until the next call, so a test's replacement outlasts that test unless it is
    // reset.
    directoryQuestion() = std::move(question);
}

void DesktopServices::setOpenFileQuestion(OpenFileQuestion question)
{
    openFileQuestion() = std::move(question);
}

void DesktopServices::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

} // namespace Veltrane
