#include "widgets/switchbutton.h"

#include "widgets/repolish.h"

#include <QStyleOptionButton>

namespace Veltrane {

SwitchButton::SwitchButton(QWidget *parent)
    : SwitchButton(QStringLiteral("Enabled"), QStringLiteral("Disabled"), parent)
{
}

SwitchButton::SwitchButton(const QString &onText, const QString &offText, QWidget *parent)
    : QPushButton(parent), m_onText(onText), m_offText(offText)
{
    init();
}

SwitchButton::SwitchButton(const QString &text, QWidget *parent)
    : QPushButton(parent), m_onText(text), m_offText(text)
{
    init();
}

void SwitchButton::init()
{
    setCheckable(true);
    // An editor, never a dialog's default button: Enter in another field
    // must not toggle it.
    setAutoDefault(false);
    QPushButton::setChecked(false);
    repolish(this);
    setText(m_offText);
    repolish(this);
    connect(this, &QAbstractButton::toggled, this, &SwitchButton::onCheck);
}

void SwitchButton::setChecked(bool checked)
{
    QPushButton::setChecked(checked); // checkStateSet shows the state
}

void SwitchButton::onCheck(bool checked)
{
    showState(checked);
}

// Called for every setChecked, even with signals blocked or no change.
void SwitchButton::checkStateSet()
{
    QPushButton::checkStateSet();
    showState(isChecked());
}

// A click changes the state without checkStateSet.
void SwitchButton::nextCheckState()
{
    QPushButton::nextCheckState();
    showState(isChecked());
}

QSize SwitchButton::sizeHint() const
{
    // Wide enough for either state's text, whatever it shows now (a dash
    // while the state is unknown).
    QSize hint = QPushButton::sizeHint();
    for (const QString &other : {m_onText, m_offText}) {
        if (other == text())
            continue;
        // As QPushButton measures its own text.
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text = other;
        QSize content = fontMetrics().size(Qt::TextShowMnemonic, other);
        if (!icon().isNull()) {
            content.rwidth() += option.iconSize.width() + 4;
            content.setHeight(qMax(content.height(), option.iconSize.height()));
        }
        option.rect.setSize(content);
        if (menu())
            content.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
        hint = hint.expandedTo(style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this));
    }
    return hint;
}

void SwitchButton::showState(bool checked)
{
    setText(checked ? m_onText : m_offText);
    repolish(this);
}

} // namespace Veltrane
