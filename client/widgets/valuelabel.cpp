#include "widgets/valuelabel.h"

#include <QEvent>

namespace Veltrane {

ValueLabel::ValueLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void ValueLabel::setValue(const QString &text)
{
    setText(text);
    if (isVisible() && !m_fitting.contains(text))
        makeRoom();
}

void ValueLabel::showEvent(QShowEvent *event)
{
    makeRoom();
    QLabel::showEvent(event);
}

void ValueLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_fitting.clear();
        if (isVisible())
            makeRoom();
    }
}

void ValueLabel::makeRoom()
{
    // A label's size hint is at least its minimum size: the room it had.
    const QSize hint = sizeHint();
    if (minimumSize() != hint || maximumSize() != hint)
        setFixedSize(hint);
    // A value changes all the time, over a few hundred texts at most.
    if (m_fitting.size() >= 1024)
        m_fitting.clear();
    m_fitting.insert(text());
}

} // namespace Veltrane
