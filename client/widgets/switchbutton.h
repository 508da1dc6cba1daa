#pragma once

#include <QPushButton>
#include <QString>

namespace Veltrane {

// The on/off switch of an enable setting: a checkable push button whose text
// and style-sheet state always follow its checked state, also when it is set
// with the button's signals blocked.
class SwitchButton : public QPushButton
{
    Q_OBJECT

public:
    // "Enabled" when on, "Disabled" when off.
    explicit SwitchButton(QWidget *parent = nullptr);
    SwitchButton(const QString &onText, const QString &offText, QWidget *parent = nullptr);
    // The same text in both states.
    explicit SwitchButton(const QString &text, QWidget *parent = nullptr);

    QString onText() const { return m_onText; }
    QString offText() const { return m_offText; }

    // Room for the wider of its two texts, so that switching cuts neither
    // and the button keeps its width.
    QSize sizeHint() const override;

public slots:
    void setChecked(bool checked);

protected slots:
    void onCheck(bool checked);

protected:
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void init();
    void showState(bool checked);

    QString m_onText;
    QString m_offText;
};

} // namespace Veltrane
