#pragma once

#include <QHash>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;

namespace Veltrane {

// Holds a label whose text changes often (a live value) in a layout: the
// label fills the holder, and the holder takes the label's size hints and
// policy. A new text then re-lays the window out only when the label's
// size hints change, not on every change of text as a label placed in the
// layout itself does; the label's size is fixed, so a new text does not
// even ask for a layout pass. The hints are kept per text (a live value
// takes few distinct texts), so a new text is not measured each time it
// comes back.
class LabelHolder : public QWidget
{
public:
    // Takes the label as its child.
    explicit LabelHolder(QLabel *label, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Hints
    {
        QSize size;
        QSize minimum;
    };
    Hints hintsForText();
    void checkHints();

    QLabel *m_label;
    QHash<QString, Hints> m_hints;
    mutable QSize m_hint;
    mutable QSize m_minimumHint;
};

} // namespace Veltrane
