#pragma once

// What the true-north pages share: the offset and move actions and the
// blocks of their forms.

#include <QSharedPointer>

#include <functional>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace Veltrane {

class AppData;

namespace TrueNorth {

// Reads the reference azimuth; false when it could not be read.
using ReferenceRead = std::function<bool(double &azimuth)>;

// Sets the azimuth offset so that the commanded azimuth of the latest status
// becomes the reference: wrapTo(command + offset - reference, -180, 180).
// Writes nothing unless the offset and the reference were read and the status
// holds an azimuth entry. Refusals are not shown.
void setOffset(const QSharedPointer<AppData> &appData, const ReferenceRead &reference);

// Moves azimuth, then elevation, to the position at the axes' own rates.
void movePosition(const QSharedPointer<AppData> &appData, double az, double el);

// The reference reads of the pages.
ReferenceRead fixedReference(std::function<double()> azimuth);
ReferenceRead sunReference(const QSharedPointer<AppData> &appData);

// "%1 °" with three decimals.
QString degrees(double value);

// A word-wrapped text label.
QLabel *wrappedLabel(const QString &text);
// A button with "style" = "primary".
QPushButton *primaryButton(const QString &text);
// The layout holding widget centred.
QLayout *centred(QWidget *widget);

// Headings and boxes for an elevation and an azimuth, side by side, and a
// button centred under them.
struct PositionEditor
{
    QDoubleSpinBox *el = nullptr;
    QDoubleSpinBox *az = nullptr;
    QPushButton *button = nullptr;
    QLayout *layout = nullptr;
};
PositionEditor positionEditor(const QString &elHeading, const QString &azHeading,
                              const QString &buttonText, double azMin, double azMax);

// A group box with the rows "Elevation: " and "Azimuth: " and their value
// labels; the caller adds what goes under them to its layout.
QGroupBox *positionGroup(const QString &title, QLabel *&el, QLabel *&az, QVBoxLayout *&layout);

} // namespace TrueNorth
} // namespace Veltrane
