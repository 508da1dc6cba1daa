#pragma once

#include "core/status.h"

#include <QDialog>
#include <QSharedPointer>
#include <QStringList>

class QLabel;
class QPushButton;

namespace Veltrane {

class AppData;

// The one window that reports failed controller calls: a header and one line
// per failed call. Reports go through CommandReport, which builds it with
// forAction, collects the statuses with addStatus, then showIfErrors. It
// deletes itself once closed.
class ErrorDialog : public QDialog
{
    Q_OBJECT

public:
    // How a failure header goes on after "Failed to <action>".
    enum class Ending {
        Errors,    // ". The following errors occurred: <br>"
        OneError,  // ". The following error occurred: <br>"
        WithError, // " with error:<br>"
    };

    explicit ErrorDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ErrorDialog() override;

    // The header of a failed action, "Failed to <action>" and its ending;
    // every such header is built here.
    static QString failureHeader(const QString &action, Ending ending = Ending::Errors);

    // The report of one action: titled "Error Occurred", with its
    // failureHeader.
    static ErrorDialog *forAction(QSharedPointer<AppData> appData, const QString &action,
                                  QWidget *parent, Ending ending = Ending::Errors);

    // The header, rich text (typically a sentence ending in "<br>").
    void setMessage(const QString &text);
    // One line for a failed status, prefixed; nothing for a success. The
    // controller's message is shown as plain text.
    void addStatus(const QString &prefix, const Core::Status &status);
    // A failed status as the line addStatus adds shows it, plain text without
    // the prefix; empty for a success.
    static QString statusText(const Core::Status &status);
    // One line of its own, unless empty.
    void addMessage(const QString &text);
    bool hasErrors() const;

    // With errors: runs the dialog window-modal and returns true once it is
    // closed. Without: deletes the dialog at once and returns false. Do not
    // use the dialog after either.
    bool showIfErrors();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSharedPointer<AppData> m_appData;
    QStringList m_lines;
    QLabel *m_header = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace Veltrane
