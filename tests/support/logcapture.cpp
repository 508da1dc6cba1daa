/*
 * Collects Qt log messages for as long as a capture object lives. Captures nest: each one
 * remembers the outer capture and the previous handler and puts both back at its end, so they must
 * be destroyed in reverse order of creation.
 */
#include "support/logcapture.h"

#include <QMutexLocker>

#include <atomic>

namespace Veltrane {
namespace Test {

namespace {
std::atomic<LogCapture *> g_current{nullptr};
}

LogCapture::LogCapture()
{
    m_outer = g_current.exchange(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_current.store(m_outer);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

bool LogCapture::contains(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    for (const QString &message : m_messages) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    LogCapture *capture = g_current.load();
    // Only the innermost capture stores the message; the lock is needed because any thread may
    // log.
    if (capture) {
        QMutexLocker lock(&capture->m_mutex);
        capture->m_messages.append(message);
    }
    if (type == QtFatalMsg)
        abort();
}

} // namespace Test
} // namespace Veltrane
