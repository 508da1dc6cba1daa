#pragma once

// What the dialog tests share: the desktop's questions answered by the test,
// and access to the windows the code under test opens.

#include "dialogs/desktopservices.h"
#include "widgets/qtprinters.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace Veltrane {
namespace Test {

// Answers the folder and file questions and opens no URL while it lives,
// remembering what was asked.
class DesktopAnswers
{
public:
    DesktopAnswers()
    {
        DesktopServices::setDirectoryQuestion(
            [this](QWidget *, const QString &caption, const QString &start) {
                directoryQuestions << caption + QStringLiteral(" @ ") + start;
                return directory;
            });
        DesktopServices::setOpenFileQuestion(
            [this](QWidget *, const QString &caption, const QString &start, const QString &filter) {
                fileQuestions << caption + QStringLiteral(" @ ") + start + QStringLiteral(" | ") + filter;
                return file;
            });
        DesktopServices::setUrlOpener([this](const QUrl &url) {
            urls << url;
            return true;
        });
    }
    ~DesktopAnswers()
    {
        DesktopServices::setDirectoryQuestion({});
        DesktopServices::setOpenFileQuestion({});
        DesktopServices::setUrlOpener({});
    }

    QString directory; // the answer; empty: cancelled
    QString file;
    QStringList directoryQuestions; // "<caption> @ <start>"
    QStringList fileQuestions;      // "<caption> @ <start> | <filter>"
    QList<QUrl> urls;
};

// The visible top-level windows of type T.
template <class T>
QList<T *> visibleWindows()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(widget))
            if (window->isVisible())
                found << window;
    }
    return found;
}

// Every task of the global pool finished and what it reported delivered.
inline bool settle()
{
    if (!QThreadPool::globalInstance()->waitForDone(30000))
        return false;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// Runs handle on the next application- or window-modal dialog once it shows
// (for dialogs that the code under test runs with exec()).
inline void onNextModal(std::function<void(QWidget *)> handle)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto ticksLeft = std::make_shared<int>(3000); // gives up after 30 s
    QObject::connect(timer, &QTimer::timeout, [timer, handle, ticksLeft] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && --*ticksLeft > 0)
            return;
        timer->stop();
        timer->deleteLater();
        if (!modal)
            return;
        handle(modal);
    });
    timer->start();
}

} // namespace Test
} // namespace Veltrane
