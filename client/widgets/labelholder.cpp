#include "widgets/labelholder.h"

#include <QEvent>
#include <QLabel>

namespace Veltrane {

LabelHolder::LabelHolder(QLabel *label, QWidget *parent) : QWidget(parent), m_label(label)
{
    m_label->setParent(this);
    setSizePolicy(m_label->sizePolicy());
    m_label->installEventFilter(this);
}

// The hints last handed out are those the layouts above work with.
QSize LabelHolder::sizeHint() const
{
    m_hint = m_label->sizeHint();
    return m_hint;
}

QSize LabelHolder::minimumSizeHint() const
{
    m_minimumHint = m_label->minimumSizeHint();
    return m_minimumHint;
}

bool LabelHolder::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        checkHints();
        return true;
    }
    return QWidget::event(event);
}

void LabelHolder::checkHints()
{
    // The layouts above need a pass only when the hints moved.
    const Hints hints = hintsForText();
    if (hints.size != m_hint || hints.minimum != m_minimumHint)
        updateGeometry();
}

bool LabelHolder::eventFilter(QObject *watched, QEvent *event)
{
    // What else sizes the text.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
        m_hints.clear();
        break;
    // The label's size is fixed to this holder's, so a new text asks nobody
    // for a layout pass: it is drawn, or shown, and its hints are looked at
    // then.
    case QEvent::Paint:
    case QEvent::Show:
        checkHints();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

LabelHolder::Hints LabelHolder::hintsForText()
{
    const QString text = m_label->text();
    const auto kept = m_hints.constFind(text);
    if (kept != m_hints.constEnd())
        return *kept;
    if (m_hints.size() >= 64)
        m_hints.clear();
    const Hints hints{m_label->sizeHint(), m_label->minimumSizeHint()};
    m_hints.insert(text, hints);
    return hints;
}

void LabelHolder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setFixedSize(size());
    m_label->move(0, 0);
}

} // namespace Veltrane
