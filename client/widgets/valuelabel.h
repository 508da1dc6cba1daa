#pragma once

#include <QLabel>
#include <QSet>
#include <QString>

namespace Veltrane {

// A label for a value that changes all the time. Its size is fixed to the
// size of the widest value it has shown, so that a new value lays the window
// out again only when it needs more room: Qt asks for a layout pass at each
// new text of a label whose size may change. A hidden label is measured when
// it shows.
class ValueLabel : public QLabel
{
public:
    explicit ValueLabel(const QString &text, QWidget *parent = nullptr);

    // Shows the text, taking more room when it needs it.
    void setValue(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void makeRoom();

    // Texts measured since the font last changed: each fits the room the
    // label has, which only grows.
    QSet<QString> m_fitting;
};

} // namespace Veltrane
