#pragma once

#include "common.pb.h"

#include <QWidget>

namespace Veltrane {

// Where the joystick stands: a black square with a cross-hair, the dead-zone
// circle and a red dot at the raw deflection (-32768 to 32767 per axis;
// positive y below the centre).
class JoystickWidget : public QWidget
{
    Q_OBJECT

public:
    explicit JoystickWidget(QWidget *parent = nullptr);

    double deadzone() const { return m_deadzone; }
    double xPosition() const { return m_x; }
    double yPosition() const { return m_y; }

public slots:
    // Percent of full deflection.
    void setDeadzone(double deadzone);
    // Az sets x, El sets y; other axes are ignored.
    void updatePosition(Veltrane::Axis axis, double position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_deadzone = 0;
    double m_x = 0;
    double m_y = 0;
};

} // namespace Veltrane
