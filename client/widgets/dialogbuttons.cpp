#include "widgets/dialogbuttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace Veltrane {
namespace DialogButtons {

namespace {

class Rule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Before the dialog shows: its search for a first auto-default
            // button then finds none.
            if (auto *button = qobject_cast<QPushButton *>(watched))
                button->setAutoDefault(false);
            break;
        case QEvent::KeyPress:
            return isEnterOnOtherAction(watched, static_cast<QKeyEvent *>(event));
        default:
            break;
        }
        return false;
    }

private:
    // Enter on a focused action button goes nowhere: pressing that button is
    // Space's or the mouse's, and passed on, Enter would press the dialog's
    // own button in its place. A switch or a check box is a field like any
    // other: Enter there goes on to the dialog.
    static bool isEnterOnOtherAction(QObject *watched, const QKeyEvent *key)
    {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        const auto *button = qobject_cast<const QAbstractButton *>(watched);
        if (!button || button->isCheckable())
            return false;
        const auto *push = qobject_cast<const QPushButton *>(button);
        return !(push && push->isDefault());
    }
};

} // namespace

void install()
{
    static QPointer<Rule> rule;
    if (rule || !qApp)
        return;
    rule = new Rule(qApp);
    qApp->installEventFilter(rule);
}

void enterPresses(QDialog *dialog, QPushButton *own)
{
    install();
    // The buttons polished already are past the rule's reach.
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        if (button != own)
            button->setDefault(false);
    }
    if (own)
        own->setDefault(true);
}

} // namespace DialogButtons
} // namespace Veltrane
