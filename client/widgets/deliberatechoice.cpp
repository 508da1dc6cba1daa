#include "widgets/deliberatechoice.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace Veltrane {
namespace DeliberateChoice {

namespace {

// Whether key would step a closed, non-editable combo box.
bool stepsClosedBox(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Down:
        return !(key->modifiers() & Qt::AltModifier); // Alt+Down opens the list
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    case Qt::Key_Space:
        return false; // opens the list
    default:
        // A letter selects the next entry that starts with it.
        return !key->text().isEmpty() && key->text().at(0).isPrint();
    }
}

class Guard : public QObject
{
public:
    explicit Guard(QObject *guarded) : QObject(guarded) { guarded->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            // Ignored, so that it goes on to the parent.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *box = qobject_cast<QComboBox *>(watched);
            return box && !box->isEditable() && stepsClosedBox(static_cast<QKeyEvent *>(event));
        }
        return false;
    }
};

} // namespace

void guard(QComboBox *box)
{
    new Guard(box);
}

void guard(QAbstractSpinBox *box)
{
    new Guard(box);
}

} // namespace DeliberateChoice
} // namespace Veltrane
