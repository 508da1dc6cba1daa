#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

namespace Veltrane {
namespace Test {

// Answers the modal windows that a call runs with exec, from inside their
// event loops: each step runs once on the next modal widget that comes up,
// in order. Steps left over are dropped with the script.
class ModalScript
{
public:
    using Step = std::function<void(QWidget *modal)>;

    ModalScript()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    ModalScript &then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }

    // How many modal widgets the script has answered.
    int answered() const { return m_answered; }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || m_steps.empty())
            return;
        m_last = modal;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        ++m_answered;
        step(modal);
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    int m_answered = 0;
};

// What a message box asked, and the answer given.
struct Question
{
    QString text;
    QString informativeText;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool seen = false;
};

inline ModalScript::Step answer(QMessageBox::StandardButton button, Question *asked = nullptr)
{
    return [button, asked](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        if (asked) {
            asked->seen = true;
            asked->text = box->text();
            asked->informativeText = box->informativeText();
            asked->defaultButton = box->standardButton(box->defaultButton());
        }
        if (QAbstractButton *pressed = box->button(button))
            pressed->click();
    };
}

// What an error dialog showed before it was closed.
struct ErrorReport
{
    QString title;
    QString header;
    QString lines;
    bool seen = false;
};

inline ModalScript::Step closeErrorDialog(ErrorReport *report)
{
    return [report](QWidget *modal) {
        auto *header = modal->findChild<QLabel *>(QStringLiteral("header"));
        auto *message = modal->findChild<QLabel *>(QStringLiteral("message"));
        auto *close = modal->findChild<QPushButton *>(QStringLiteral("closeButton"));
        if (!header || !message || !close)
            return;
        report->seen = true;
        report->title = modal->windowTitle();
        report->header = header->text();
        report->lines = message->text();
        close->click();
    };
}

// Runs act, closing the error dialog it shows; what the dialog showed.
inline ErrorReport closingErrorDialog(const std::function<void()> &act)
{
    ErrorReport report;
    ModalScript script;
    script.then(closeErrorDialog(&report));
    act();
    return report;
}

// Runs act, closing every error dialog it shows (up to upTo); what each
// showed, in order. A command refused once reports once.
inline std::vector<ErrorReport> closingErrorDialogs(const std::function<void()> &act, int upTo = 4)
{
    std::vector<ErrorReport> reports(static_cast<size_t>(upTo), ErrorReport());
    ModalScript script;
    for (ErrorReport &report : reports)
        script.then(closeErrorDialog(&report));
    act();
    reports.resize(size_t(script.answered()));
    return reports;
}

} // namespace Test
} // namespace Veltrane
