#pragma once

// What the true-north pages share: the offset and move actions and the
// blocks of their forms.

#include "core/status.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Veltrane {

class AppData;
class StatusModel;

namespace TrueNorth {

// Where the reference azimuth comes from.
struct Reference
{
    // Reads it; a failure leaves it unread.
    std::function<Core::Status(double &azimuth)> read;
    // The prefix of a failed read in the report.
    QString prefix;
};

// Open while the offset may be set: only on a status from the controller
// (never the default status of a stream restart), and after a SetOffset
// only on a status the controller made after it, so that no second set is
// computed from the status the first one used, nor from one made before the
// first took effect. Which statuses those are is told by the status itself,
// not by when it reaches this thread (statuses come in batches, after the
// client's own events): after a set that changed the azimuth offset, one
// that shows another offset than the set was computed with (or is stamped
// a second after the set's answer); after any other set, one stamped after
// the controller's time when the set was answered. One per status model,
// shared by every wizard.
class OffsetGate : public QObject
{
    Q_OBJECT

public:
    // The status model's gate; null without a status model.
    static OffsetGate *of(const QSharedPointer<AppData> &appData);

    bool isOpen() const { return m_open; }
    // Closes the gate after a SetOffset of offset, computed on a status that
    // showed the azimuth offset shown, answered with taken (code 0) or not
    // at the controller's time answeredAt (ms, 0 when unknown).
    void close(double shown, double offset, bool taken, qint64 answeredAt);

    // Keeps button enabled exactly while the gate is open.
    static void follow(const QSharedPointer<AppData> &appData, QPushButton *button);

signals:
    void openChanged(bool open);

private:
    explicit OffsetGate(StatusModel *statusModel);
    void onStatus();
    void setOpen(bool open);

    StatusModel *m_statusModel;
    bool m_open = false;
    bool m_afterSet = false; // closed by a set until a status made after it
    // The set changed the offset: the statuses made after it show another
    // than m_shown.
    bool m_offsetChanged = false;
    double m_shown = 0.0;
    qint64 m_notBefore = 0; // the set's answer; 0: none to compare
    qint64 m_lastTime = 0;  // of the latest controller status
};

// Sets the azimuth offset so that the commanded azimuth of the latest status
// becomes the reference: wrapTo(command + offset - reference, -180, 180).
// Writes nothing unless the gate is open, the offset and the reference were
// read (code 0), all three are known and the status shows the offset read
// (its command is one under that offset). Failed reads, what is not known
// and a refused SetOffset are reported in an error window over parent.
void setOffset(const QSharedPointer<AppData> &appData, const Reference &reference,
               QWidget *parent);

// Moves azimuth, then elevation, to the position at the axes' own rates; a
// refusal is reported over parent as "Failed to <action>".
void movePosition(const QSharedPointer<AppData> &appData, double az, double el, QWidget *parent,
                  const QString &action = QStringLiteral("move to the position"));

// What a read of the sun gave (azimuth, elevation), for the page to show.
using SunShown = std::function<void(double az, double el)>;

// Moves to the sun the controller computes; a sun position that could not
// be read, or that the controller does not know, moves nothing and is
// reported over parent. Needs the System and the Motion service.
void moveToSun(const QSharedPointer<AppData> &appData, QWidget *parent, const SunShown &shown = {});

// The reference reads of the pages.
Reference fixedReference(std::function<double()> azimuth);
Reference sunReference(const QSharedPointer<AppData> &appData, SunShown shown = {});

// "%1 °" with three decimals, as a read-out shows it.
QString degrees(double value);

// A word-wrapped text label.
QLabel *wrappedLabel(const QString &text);
// A button with "style" = "primary".
QPushButton *primaryButton(const QString &text);
// The layout holding widget centred.
QLayout *centred(QWidget *widget);

// Headings and boxes for an elevation and an azimuth, side by side, and a
// button centred under them. The boxes hold what the operator types (nothing
// read); they are named name + "El" and name + "Az".
struct PositionEditor
{
    QDoubleSpinBox *el = nullptr;
    QDoubleSpinBox *az = nullptr;
    QPushButton *button = nullptr;
    QLayout *layout = nullptr;
};
PositionEditor positionEditor(const QString &name, const QString &elHeading, const QString &azHeading,
                              const QString &buttonText, double azMin, double azMax);

// A group box with the rows "Elevation: " and "Azimuth: " and their value
// labels; the caller adds what goes under them to its layout.
QGroupBox *positionGroup(const QString &title, QLabel *&el, QLabel *&az, QVBoxLayout *&layout);

} // namespace TrueNorth
} // namespace Veltrane
