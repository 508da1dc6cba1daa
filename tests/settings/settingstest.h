#pragma once

// What the settings page tests share: reading the error dialog that an Apply
// runs window-modal, and finding a page's editors.

#include "widgets/errordialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace Veltrane {
namespace Test {

// Closes every error dialog that comes up modal while it lives, keeping
// its header and lines ("header|line|line...").
class ErrorDialogReader
{
public:
    ErrorDialogReader()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<ErrorDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_last)
                return;
            m_last = dialog;
            m_modality << dialog->windowModality();
            QStringList texts;
            for (QLabel *label : dialog->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    texts << label->text();
            }
            m_seen << texts;
            dialog->reject();
        });
        m_timer.start(10);
    }

    // The texts of each dialog seen, in order.
    const QList<QStringList> &seen() const { return m_seen; }
    const QList<Qt::WindowModality> &modality() const { return m_modality; }

private:
    QTimer m_timer;
    QPointer<ErrorDialog> m_last;
    QList<QStringList> m_seen;
    QList<Qt::WindowModality> m_modality;
};

} // namespace Test
} // namespace Veltrane
