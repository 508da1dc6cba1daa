/*
 * Holds the wizard pages that set the azimuth true north offset: checks of time, site, receiver
 * and manual mode first, then pages that point the antenna at a target and take its known azimuth
 * as the reference. For a landmark or boresight the reference is a typed angle; for the sun it
 * comes from the controller through sunReference(). A sun position, whether from a signal or from
 * a button's read, passes through the page's onSunChanged() into SunButtons, which sets the labels
 * and enables the buttons. The boresight typed on FindBoresightPage reaches TrackBoresightPage
 * through the wizard fields "boresight.az" and "boresight.el".
 */
#include "ui/truenorthpages.h"

#include "dialogs/formguard.h"
#include "rpc/clientchannel.h"
#include "rpc/controllervalue.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "settings/settingsdialog.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "ui/axismodepanel.h"
#include "ui/rssipanel.h"
#include "ui/truenorthrules.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/unreadmark.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace Veltrane {

using namespace TrueNorth;

namespace {

// The result can be null, and the code in this file tests it before use. It is fetched anew at
// each use instead of being kept by a page.
QSharedPointer<SystemClientService> systemService(const QSharedPointer<AppData> &appData)
{
    return appData->getService<SystemClientService>(SystemClientService::serviceId());
}

// A value label that asks for the room of the widest value its format can
// give, so that its page is wide enough for any value (in any font) and
// keeps its width as the values change.
class ValueLabel : public QLabel
{
public:
    explicit ValueLabel(QStringList widest) : m_widest(std::move(widest)) {}

    // Both hints are widened: QLabel derives them from the text it has now, so with only one
    // changed the layout could still resize or squeeze the column as values change.
    QSize sizeHint() const override { return withRoom(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return withRoom(QLabel::minimumSizeHint()); }

private:
    // Only ever enlarges the hint. With a hint 40 pixels wide, a widest text of 120 and no
    // margins, the result is 120; with a hint of 150 it stays 150. The metrics are read at each
    // call, so a changed font is followed.
    QSize withRoom(QSize size) const
    {
        const QFontMetrics metrics = fontMetrics();
        int text = 0;
        for (const QString &value : m_widest)
            text = qMax(text, metrics.horizontalAdvance(value));
        const QMargins margins = contentsMargins();
        size.setWidth(qMax(size.width(), text + margins.left() + margins.right() + 2 * margin()));
        size.setHeight(qMax(size.height(), metrics.height() + margins.top() + margins.bottom() + 2 * margin()));
        return size;
    }

    QStringList m_widest;
};

// What a value label shows for a value that could not be read.
QString unreadText()
{
    // Also listed among the widest texts of the site and sun labels, so a failed read does not
    // widen the page.
    return QStringLiteral("Could not be read");
}

// The dates of every weekday in every month, in the form the page shows.
QStringList everyDateForm()
{
    QStringList dates;
    for (int month = 1; month <= 12; ++month) {
        // Seven days in a row hold each weekday once, and the 22nd to the 28th exist in every
        // month and have two digits. That gives 12 * 7 = 84 texts; for January 2000 they run from
        // Saturday the 22nd to Friday the 28th.
        for (int day = 22; day <= 28; ++day)
            dates << QDate(2000, month, day).toString(Qt::TextDate);
    }
    return dates;
}

// One line of valueRows(). The value field is the address of the page's own label pointer, which
// valueRows() fills in, so that pointer must not be used before the call.
struct ValueRow
{
    QString caption;
    QLabel **value;
    QStringList widest; // the widest values of its format
};

// A group of caption and value rows, the value column stretching.
QGridLayout *valueRows(QGroupBox *group, const QList<ValueRow> &rows)
{
    auto *grid = new QGridLayout;
    int row = 0;
    for (const ValueRow &entry : rows) {
        *entry.value = new ValueLabel(entry.widest);
        grid->addWidget(new QLabel(entry.caption), row, 0);
        grid->addWidget(*entry.value, row, 1);
        ++row;
    }
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    // The grid is built without a parent. Adding it to the group's layout makes the group the
    // parent of the labels, which then live and die with it.
    auto *layout = new QVBoxLayout(group);
    layout->addLayout(grid);
    // Returned so that a caller can append below the rows: after two rows rowCount() is 2, which
    // is the index of the next free row.
    return grid;
}

// The axis mode panel with only the servo control and the given mode buttons.
AxisModePanel *modePanel(const QSharedPointer<AppData> &appData,
                         std::initializer_list<AxisModePanel::FeatureId> hidden)
{
    // Features not in the list keep the panel's own setting, so a feature added to AxisModePanel
    // has to be named by each caller that does not want it.
    auto *panel = new AxisModePanel(appData);
    for (AxisModePanel::FeatureId id : hidden)
        panel->showFeature(id, false);
    return panel;
}

// The sun's read-out and a "Move to Sun" button.
QGroupBox *sunGroup(QLabel *&el, QLabel *&az, QPushButton *&move)
{
    QVBoxLayout *layout = nullptr;
    // Fills el, az and layout through references. The order here is elevation first, while the sun
    // callbacks and SunButtons::show() take azimuth first; with both being labels or doubles, the
    // compiler does not notice a swap.
    QGroupBox *group = positionGroup(QStringLiteral("Sun Position"), el, az, layout);
    move = primaryButton(QStringLiteral("Move to Sun"));
    layout->addLayout(centred(move));
    return group;
}

// The offset from the sun; needs the System and the Motion service.
void setOffsetToSun(const QSharedPointer<AppData> &appData, QWidget *parent, const SunShown &shown)
{
    if (!systemService(appData))
        return;
    TrueNorth::setOffset(appData, sunReference(appData, shown), parent);
}

// A "Set Current Position as ..." button, enabled while the offset may be set.
QPushButton *setOffsetButton(const QSharedPointer<AppData> &appData, const QString &text)
{
    QPushButton *button = primaryButton(text);
    // Leaves the enabled state to the gate alone. The sun pages do not use this helper, because
    // there SunButtons decides the state from the gate and the sun together.
    OffsetGate::follow(appData, button);
    return button;
}

} // namespace

// A sun page's "Move to Sun" and "Set Current Position as Sun Position":
// both disabled, saying why, until the controller has given a sun position
// it knows (an event, or a read a button made) and while the last it gave
// is not known; the set also waits for the offset gate.
class SunButtons : public QObject
{
public:
    // The set button is the parent, so this object goes when that button does. Both buttons must
    // exist before it is built, since the update() at the end of the constructor already disables
    // them: no sun is known yet.
    SunButtons(const QSharedPointer<AppData> &appData, QPushButton *move, QPushButton *set)
        : QObject(set), m_gate(OffsetGate::of(appData)), m_move(move), m_set(set)
    {
        if (m_gate)
            connect(m_gate.data(), &OffsetGate::openChanged, this, &SunButtons::update);
        update();
    }

    // The sun as the page shows it: labels, and the buttons' state.
    void show(QLabel *azLabel, QLabel *elLabel, double az, double el)
    {
        azLabel->setText(degrees(az));
        elLabel->setText(degrees(el));
        // Both angles have to be known. If a later position has one unknown, the buttons are
        // disabled again, though an earlier one was good.
        m_known = ControllerValue::isKnown(az) && ControllerValue::isKnown(el);
        update();
    }

private:
    void update()
    {
        const QString why = m_known ? QString() : QStringLiteral("The controller's sun position is not known");
        m_move->setEnabled(m_known);
        m_move->setToolTip(why);
        // Without a gate only the sun decides. With one, a known sun and a closed gate leave "Move
        // to Sun" enabled and the set button disabled; openChanged then runs this again.
        m_set->setEnabled(m_known && (!m_gate || m_gate->isOpen()));
        m_set->setToolTip(why);
    }

    QPointer<OffsetGate> m_gate;
    QPushButton *m_move;
    QPushButton *m_set;
    bool m_known = false;
};

// --- SettingsPage ------------------------------------------------------------

SettingsPage::SettingsPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("System Settings"));
    setSubTitle(QStringLiteral("Verify/Set system date, time, and location"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "Please ensure that the system date, time, and location are set correctly. If not set "
        "correctly, please open settings and make the necessary configuration changes. This will "
        "ensure calculated sun angles are correct for your location.\r\n")));

    // The site and the sun may show that they could not be read.
    const QStringList angle{QStringLiteral("-180.0000000 °"), unreadText()};
    // A signed and an unsigned form are both listed, because which of them is wider depends on the
    // font.
    const QStringList sunAngle{QStringLiteral("-180.000 °"), QStringLiteral("360.000 °"), unreadText()};
    // The doubled ampersand shows as a single one; Qt would take a lone one as the mark of a
    // shortcut key.
    auto *dateTime = new QGroupBox(QStringLiteral("System Date && Time"));
    QGridLayout *dateRows = valueRows(
        dateTime, {{QStringLiteral("Date:"), &m_date, everyDateForm()},
                   {QStringLiteral("Time:"), &m_time,
                    {QStringLiteral("12:59:59 AM [GMT+05:30]"), QStringLiteral("12:59:59 PM [GMT+05:30]")}}});
    auto *openDateTime = primaryButton(QStringLiteral("Open Date && Time Settings"));
    // onSettings() reads this property from the button that was clicked and opens the dialog at
    // that panel. A further button connected to the slot needs its own "index".
    openDateTime->setProperty("index", 13);
    // Goes into the first row after the values, here row 2 after date and time, and spans both
    // columns.
    dateRows->addWidget(openDateTime, dateRows->rowCount(), 0, 1, 2);

    auto *location = new QGroupBox(QStringLiteral("System Location"));
    QGridLayout *locationRows = valueRows(location, {{QStringLiteral("Latitude:"), &m_latitude, angle},
                                                     {QStringLiteral("Longitude:"), &m_longitude, angle},
                                                     {QStringLiteral("Altitude:"), &m_altitude,
                                                      {QStringLiteral("-1000000.00 m"), unreadText()}}});
    auto *openLocation = primaryButton(QStringLiteral("Open Location Settings"));
    openLocation->setProperty("index", 7);
    locationRows->addWidget(openLocation, locationRows->rowCount(), 0, 1, 2);

    auto *groups = new QHBoxLayout;
    groups->addWidget(dateTime, 1);
    groups->addWidget(location, 1);
    layout->addLayout(groups);

    auto *sun = new QGroupBox(QStringLiteral("Sun Position"));
    valueRows(sun, {{QStringLiteral("Elevation: "), &m_sunEl, sunAngle},
                    {QStringLiteral("Azimuth: "), &m_sunAz, sunAngle}});
    layout->addLayout(centred(sun));
    layout->addStretch(1);

    connect(openDateTime, &QPushButton::clicked, this, &SettingsPage::onSettings);
    connect(openLocation, &QPushButton::clicked, this, &SettingsPage::onSettings);

    if (const QSharedPointer<StatusModel> statusModel = m_appData->statusModel())
        connect(statusModel.data(), &StatusModel::timeChanged, this, &SettingsPage::onStatusTime);
    // The service is looked up inside the callback, so each run connects to the one AppData has at
    // that time. Connections go through the StreamGate that is passed in, not through a plain
    // connect().
    connectWhileStreamsRun(m_events, m_appData.data(), this, [this](StreamGate &events) {
        if (const auto system = systemService(m_appData)) {
            events.connect(system.data(), &SystemClientService::locationChanged, this, &SettingsPage::onLocationChanged);
            events.connect(system.data(), &SystemClientService::sunPositionChanged, this, &SettingsPage::onSunChanged);
        }
    });
}

SettingsPage::~SettingsPage()
{
    // The dialog is made without a parent, so no widget deletes it for the page. If none was
    // opened the pointer is null and the delete does nothing.
    delete m_settingsDialog.data();
}

// Reads time, site and sun anew each time the page appears, which covers changes made while it was
// hidden. Between reads the signals connected in the constructor keep the labels current. Without
// the service the labels stay as they are.
void SettingsPage::showEvent(QShowEvent *event)
{
    QWizardPage::showEvent(event);
    const auto system = systemService(m_appData);
    if (!system)
        return;
    CoordGps location;
    const Core::Status locationRead = system->getLocation(location);
    qint64 timestamp = 0;
    // Without the controller's time the labels wait for the status stream.
    const bool haveTime = !system->getDateAndTime(timestamp);
    CoordHcs sun;
    const Core::Status sunRead = system->getSunPosition(sun);
    // The controller's time read here is in seconds and onDateTimeChanged() takes milliseconds:
    // 86400 becomes 86400000, the start of 2 January 1970 in UTC. The status stream's time is
    // passed on without this factor.
    if (haveTime)
        onDateTimeChanged(timestamp * 1000);
    // What could not be read shows no value and says why, until the
    // controller announces it.
    if (!locationRead)
        onLocationChanged(location.lat(), location.lon(), location.alt());
    else
        showUnread({m_latitude, m_longitude, m_altitude}, locationRead);
    if (!sunRead)
        onSunChanged(sun.az(), sun.el());
    else
        showUnread({m_sunAz, m_sunEl}, sunRead);
}

// Sets the text, the mark with the reason and the disabled state together. showValue() is the
// counterpart that resets all three, so a label that was unread must get its next value through
// it.
void SettingsPage::showUnread(std::initializer_list<QLabel *> labels, const Core::Status &read)
{
    for (QLabel *label : labels) {
        label->setText(unreadText());
        markUnread(label, read);
        label->setEnabled(false);
    }
}

void SettingsPage::showValue(QLabel *label, const QString &text)
{
    label->setText(text);
    markUnread(label);
    label->setEnabled(true);
}

void SettingsPage::onStatusTime(int64_t timestamp)
{
    const QSharedPointer<StatusModel> statusModel = m_appData->statusModel();
    // Without a status of the controller the timestamp is ignored and both labels are emptied, so
    // an old time does not stand there as if it were current.
    if (statusModel && statusModel->hasControllerStatus()) {
        onDateTimeChanged(timestamp);
        return;
    }
    m_date->setText(ReadoutText::noValue());
    m_time->setText(ReadoutText::noValue());
}

// Takes milliseconds since 1970 in UTC and shows them in the time zone of the computer this client
// runs on. For example 0 in a zone at GMT+05:30 gives 1 January 1970, 5:30:00 AM.
void SettingsPage::onDateTimeChanged(int64_t timestamp)
{
    const QTimeZone zone = QDateTime::currentDateTime().timeZone();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(timestamp, Qt::UTC);
    const QDateTime local = utc.toTimeSpec(Qt::LocalTime);
    m_date->setText(local.date().toString(Qt::TextDate));
    // The abbreviation is asked for the moment shown, not for now, so a zone with summer time gets
    // the name that belongs to that date.
    m_time->setText(QStringLiteral("%1 [%2]").arg(local.toString(QStringLiteral("h:mm:ss AP")),
                                                  zone.abbreviation(utc)));
}

void SettingsPage::onLocationChanged(double lat, double lon, double alt)
{
    // The decimals match the width texts given in the constructor, seven for the angles and two
    // for the altitude. With more decimals here the labels could outgrow the room reserved for
    // them.
    showValue(m_latitude, ReadoutText::number(lat, 7, QStringLiteral("°")));
    showValue(m_longitude, ReadoutText::number(lon, 7, QStringLiteral("°")));
    showValue(m_altitude, ReadoutText::number(alt, 2, QStringLiteral("m")));
}

void SettingsPage::onSunChanged(double az, double el)
{
    showValue(m_sunAz, degrees(az));
    showValue(m_sunEl, degrees(el));
}

void SettingsPage::onSettings()
{
    bool converted = false;
    // sender() is null when this is called directly rather than by a signal. Then, or when the
    // property is no number, converted stays false and the dialog opens at the panel it already
    // has.
    const int index = sender() ? sender()->property("index").toInt(&converted) : 0;
    // Of the session, as the main window's: its pages gate by the role of the
    // user logged in when they were built.
    if (!m_settingsDialog || endedWithSession(m_settingsDialog)) {
        m_settingsDialog = new SettingsDialog(m_appData, SettingsView::PanelIndex(0), nullptr);
        // Having no parent, the dialog is not tied to the wizard's window; application modality is
        // what blocks the wizard while it is open.
        m_settingsDialog->setWindowModality(Qt::ApplicationModal);
        closeWithSession(m_settingsDialog, m_appData, WithSession::Delete);
    }
    // Done for a kept dialog as well as a new one, so the second button leads to its own panel
    // even when the first one created the dialog.
    if (converted)
        m_settingsDialog->setCurrentIndex(SettingsView::PanelIndex(index));
    m_settingsDialog->show();
}

// --- ReceiverPage ------------------------------------------------------------

ReceiverPage::ReceiverPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Channel Configuration"));
    setSubTitle(QStringLiteral("Select and configure the receiver channel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "Please select the channel and set the gain level for the target (sun or boresight) being "
        "used to true north the system.")));
    // The panel does all the work of this page, which keeps no values and leaves QWizardPage's
    // rule for completeness as it is.
    layout->addWidget(new RssiPanel(m_appData));
    layout->addStretch(1);
}

// --- ManualPage --------------------------------------------------------------

ManualPage::ManualPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Enable Manual Mode"));
    setSubTitle(QStringLiteral("Place the antenna into manual mode"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "Ensure the system is clear and ready for operation, then enable the Servos and place the "
        "system in Manual mode.\r\n")));
    // Manual is not among the hidden features: isComplete() waits for that mode on both axes, and
    // this panel is where the operator selects it.
    layout->addWidget(modePanel(m_appData, {AxisModePanel::FI_Search, AxisModePanel::FI_Slave,
                                            AxisModePanel::FI_Acquire, AxisModePanel::FI_Track,
                                            AxisModePanel::FI_Designate, AxisModePanel::FI_Camera}));
    layout->addStretch(1);

    const QSharedPointer<StatusModel> statusModel = m_appData->statusModel();
    if (!statusModel)
        return;
    connect(statusModel.data(), &StatusModel::activeModeChanged, this, &ManualPage::onAxisModeChanged);
    // Without both axis entries neither axis counts as manual.
    const Norvastile::Proto::Status::Status &status = statusModel->status();
    // Takes in the modes the status already has, since the signal reports only later changes.
    // Entry 0 is azimuth and entry 1 elevation.
    if (status.axis_size() >= 2) {
        onAxisModeChanged(Az, status.axis(0).modeactive());
        onAxisModeChanged(El, status.axis(1).modeactive());
    }
}

// QWizard asks this to decide whether Next is enabled, and asks again on completeChanged(). The
// page therefore closes again if an axis leaves manual mode.
bool ManualPage::isComplete() const
{
    return m_azManual && m_elManual;
}

void ManualPage::onAxisModeChanged(Axis axis, AxisOpMode mode)
{
    // An axis other than these two gives a null pointer and is ignored.
    bool *flag = axis == Az ? &m_azManual : axis == El ? &m_elManual : nullptr;
    if (!flag)
        return;
    const bool manual = mode == AOM_Manual;
    // The signal goes out only when a flag flips. With azimuth already manual and elevation
    // following, the second call makes isComplete() true; a repeat of the same mode emits nothing.
    if (*flag == manual)
        return;
    *flag = manual;
    emit completeChanged();
}

// --- KnownLocationPage ---------------------------------------------------------

KnownLocationPage::KnownLocationPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Known Landmark"));
    setSubTitle(QStringLiteral("Set true north offset based on location of object/site"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        wrappedLabel(QStringLiteral("1. Set the known azimuth angle of the landmark using the spin box below.")));

    auto *caption = new QLabel(QStringLiteral("Known Landmark Azimuth: "));
    caption->setProperty("control", QStringLiteral("form"));
    caption->setProperty("align", QStringLiteral("left"));
    m_landmarkAz = new QDoubleSpinBox;
    m_landmarkAz->setObjectName(QStringLiteral("landmarkAz"));
    m_landmarkAz->setProperty("control", QStringLiteral("form"));
    m_landmarkAz->setProperty("align", QStringLiteral("right"));
    // The upper end stops one step of the three decimals short of 360, so north has a single
    // entry, 0.000.
    m_landmarkAz->setRange(0.0, 359.999);
    m_landmarkAz->setSuffix(QStringLiteral(" °"));
    m_landmarkAz->setDecimals(3);
    m_landmarkAz->setValue(0.0);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(caption);
    row->addWidget(m_landmarkAz);
    row->addStretch(1);
    layout->addLayout(row);

    layout->addWidget(wrappedLabel(QStringLiteral(
        "2. Use the position boxes below, handwheels, or arrow keys to point the antenna at the "
        "landmark. Verify you are pointed at the landmark.")));
    // The editor's boxes only say where to move. They are kept apart from the landmark box, whose
    // angle is the reference for the offset.
    const PositionEditor editor = positionEditor(QStringLiteral("target"), QStringLiteral("El"),
                                                 QStringLiteral("Az"), QStringLiteral("Move"), -3600.0, 3600.0);
    m_el = editor.el;
    m_az = editor.az;
    layout->addLayout(editor.layout);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "3. Set the Azimuth true north offset using the \"Set Current Position as Landmark "
        "Position\" button.")));
    auto *set = setOffsetButton(m_appData, QStringLiteral("Set Current Position as Landmark Position"));
    layout->addWidget(set);
    layout->addStretch(1);

    connect(editor.button, &QPushButton::clicked, this, &KnownLocationPage::movePosition);
    connect(set, &QPushButton::clicked, this, &KnownLocationPage::setOffset);
}

void KnownLocationPage::movePosition()
{
    // The qualification is needed: inside the class the plain name finds this method, which takes
    // no arguments. Azimuth goes first, though the editor lists elevation first.
    TrueNorth::movePosition(m_appData, m_az->value(), m_el->value(), this);
}

void KnownLocationPage::setOffset()
{
    // Takes the landmark's angle, not the azimuth in the move boxes. It is passed as a function,
    // so the box is read when the reference is asked for and not when this call is made.
    TrueNorth::setOffset(m_appData, fixedReference([this] { return m_landmarkAz->value(); }), this);
}

// --- sun pages -----------------------------------------------------------------

FindSunPage::FindSunPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Find Sun"));
    setSubTitle(QStringLiteral("Manually move to sun"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "1. Move to the calculated sun position using the <b><i>Move to Sun</i></b> button.")));
    // sunGroup() sets this through its reference parameter, so the call has to come before
    // SunButtons and the click connection use it.
    QPushButton *moveSunButton = nullptr;
    layout->addWidget(sunGroup(m_sunEl, m_sunAz, moveSunButton));
    layout->addWidget(wrappedLabel(QStringLiteral(
        "2. Use the position boxes below, handwheels, or arrow keys to point the antenna to the "
        "Sun. Verify you are pointed at the Sun using the receiver RSSI or Camera.")));
    const PositionEditor editor = positionEditor(QStringLiteral("target"), QStringLiteral("El"),
                                                 QStringLiteral("Az"), QStringLiteral("Move"), -3600.0, 3600.0);
    m_el = editor.el;
    m_az = editor.az;
    layout->addLayout(editor.layout);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "3. Set the Azimuth true north offset using the <b><i>Set Current Position as Sun "
        "Position</i></b> button.")));
    // Not made with setOffsetButton(): the gate alone would enable it while the sun is unknown.
    // SunButtons follows the gate and the sun for it.
    auto *set = primaryButton(QStringLiteral("Set Current Position as Sun Position"));
    m_sunButtons = new SunButtons(m_appData, moveSunButton, set);
    layout->addWidget(set);
    layout->addStretch(1);

    connect(moveSunButton, &QPushButton::clicked, this, &FindSunPage::moveSun);
    connect(editor.button, &QPushButton::clicked, this, &FindSunPage::movePosition);
    connect(set, &QPushButton::clicked, this, &FindSunPage::setOffset);
    connectWhileStreamsRun(m_events, m_appData.data(), this, [this](StreamGate &events) {
        if (const auto system = systemService(m_appData))
            events.connect(system.data(), &SystemClientService::sunPositionChanged, this, &FindSunPage::onSunChanged);
    });
}

void FindSunPage::moveSun()
{
    // The callback feeds the position that is used for the move into onSunChanged(), so labels and
    // buttons show that same position.
    moveToSun(m_appData, this, [this](double az, double el) { onSunChanged(az, el); });
}

void FindSunPage::movePosition()
{
    TrueNorth::movePosition(m_appData, m_az->value(), m_el->value(), this);
}

void FindSunPage::setOffset()
{
    // As with the move, the sun position used for the offset is shown through the callback,
    // without waiting for the next signal.
    setOffsetToSun(m_appData, this, [this](double az, double el) { onSunChanged(az, el); });
}

void FindSunPage::onSunChanged(double az, double el)
{
    // Labels and button states change only through this one call, so an enabled button always goes
    // with a known position on the page.
    m_sunButtons->show(m_sunAz, m_sunEl, az, el);
}

TrackSunPage::TrackSunPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Track Sun"));
    setSubTitle(QStringLiteral("Track the Sun to verify/refine true north offset"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(
        QStringLiteral("1. Move to the sun position using the <b><i>Move to Sun</i></b> button.")));
    layout->addWidget(wrappedLabel(QStringLiteral("2. Place system in track mode to track the Sun")));
    QPushButton *moveSunButton = nullptr;
    auto *side = new QHBoxLayout;
    side->addWidget(sunGroup(m_sunEl, m_sunAz, moveSunButton));
    // Unlike on ManualPage, the track feature is not hidden here, since step 2 has the operator
    // start tracking from this panel. The mode settings are hidden instead.
    side->addWidget(modePanel(m_appData, {AxisModePanel::FI_Search, AxisModePanel::FI_Slave,
                                          AxisModePanel::FI_Acquire, AxisModePanel::FI_Designate,
                                          AxisModePanel::FI_Camera, AxisModePanel::FI_ModeSettings}));
    layout->addLayout(side);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "3. Set the Azimuth true north offset using the <b><i>Set Current Position as Sun "
        "Position</i></b> button as the sytem is tracking.")));
    auto *set = primaryButton(QStringLiteral("Set Current Position as Sun Position"));
    m_sunButtons = new SunButtons(m_appData, moveSunButton, set);
    layout->addLayout(centred(set));
    layout->addStretch(1);

    connect(moveSunButton, &QPushButton::clicked, this, &TrackSunPage::moveSun);
    connect(set, &QPushButton::clicked, this, &TrackSunPage::setOffset);
    connectWhileStreamsRun(m_events, m_appData.data(), this, [this](StreamGate &events) {
        if (const auto system = systemService(m_appData))
            events.connect(system.data(), &SystemClientService::sunPositionChanged, this, &TrackSunPage::onSunChanged);
    });
}

// Returns false only when the controller refused the range. True also covers the case of no track
// service, where nothing was sent, so a caller that needs to know whether the range really changed
// must rely on rangeNarrowed().
bool TrackSunPage::narrowRange()
{
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track)
        return true;
    // The wizard's clean-up reloads the stored range. Refused: the controller
    // tracks on its own range, and the operator is told (also when this comes
    // as the streams start again: the report does not wait).
    CommandReport report(m_appData, QStringLiteral("narrow the tracking bandwidth range"), wizard());
    // The signal is sent only after the controller has accepted the range, so that nothing is
    // restored that was not changed.
    if (report.add(QStringLiteral("Dynamic Bandwidth Range -"), track->setDynamicBnRange(0.5, 0.75))) {
        emit rangeNarrowed();
        return true;
    }
    // There may be no dialog to show, hence the test. One that is shown is tied to the session,
    // because this method returns while it is still open.
    if (ErrorDialog *shown = report.finishWithoutWaiting(Qt::WindowModal))
        closeWithSession(shown, m_appData);
    return false;
}

void TrackSunPage::moveSun()
{
    moveToSun(m_appData, this, [this](double az, double el) { onSunChanged(az, el); });
}

void TrackSunPage::setOffset()
{
    setOffsetToSun(m_appData, this, [this](double az, double el) { onSunChanged(az, el); });
}

void TrackSunPage::onSunChanged(double az, double el)
{
    m_sunButtons->show(m_sunAz, m_sunEl, az, el);
}

// --- boresight pages -------------------------------------------------------------

FindBoresightPage::FindBoresightPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Find Boresight"));
    setSubTitle(QStringLiteral("Manually move to boresight"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(
        QStringLiteral("1. Set the known azimuth angle of the boresight using the spin box below.")));
    const PositionEditor boresight =
        positionEditor(QStringLiteral("boresight"), QStringLiteral("Boresight El"),
                       QStringLiteral("Boresight Az"), QStringLiteral("Move to Boresight"), -3600.0, 3600.0);
    m_boresightEl = boresight.el;
    m_boresightAz = boresight.az;
    layout->addLayout(boresight.layout);
    // TrackBoresightPage reads both boxes by these names, so a renamed field has to be changed
    // there too. The fields belong to the wizard, which means both pages must be in the same one.
    registerField(QStringLiteral("boresight.az"), m_boresightAz);
    registerField(QStringLiteral("boresight.el"), m_boresightEl);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "2. Use the position boxes below, handwheels, or arrow keys to point the antenna at the "
        "boresight. Verify you are pointed at the boresight using the receiver RSSI or Camera.")));
    const PositionEditor editor = positionEditor(QStringLiteral("target"), QStringLiteral("El"),
                                                 QStringLiteral("Az"), QStringLiteral("Move"), -3600.0, 3600.0);
    m_el = editor.el;
    m_az = editor.az;
    layout->addLayout(editor.layout);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "3. Set the Azimuth true north offset using the <b><i>Set Current Position as Boresight "
        "Position</i></b> button.")));
    auto *set = setOffsetButton(m_appData, QStringLiteral("Set Current Position as Boresight Position"));
    layout->addWidget(set);
    layout->addStretch(1);

    connect(boresight.button, &QPushButton::clicked, this, &FindBoresightPage::moveBoresight);
    connect(editor.button, &QPushButton::clicked, this, &FindBoresightPage::movePosition);
    connect(set, &QPushButton::clicked, this, &FindBoresightPage::setOffset);
}

void FindBoresightPage::moveBoresight()
{
    // Uses the boresight boxes, whereas movePosition() below uses the target boxes, with which the
    // operator corrects the pointing by hand. Such a correction leaves the boresight angles as
    // typed.
    TrueNorth::movePosition(m_appData, m_boresightAz->value(), m_boresightEl->value(), this);
}

void FindBoresightPage::movePosition()
{
    TrueNorth::movePosition(m_appData, m_az->value(), m_el->value(), this);
}

void FindBoresightPage::setOffset()
{
    // The typed boresight azimuth is the reference, whatever the target boxes were changed to
    // during pointing. The elevation plays no part in it.
    TrueNorth::setOffset(m_appData, fixedReference([this] { return m_boresightAz->value(); }), this);
}

TrackBoresightPage::TrackBoresightPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Track Boresight"));
    setSubTitle(QStringLiteral("Track the Boresight to verify/refine true north offset"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "1. Move to the boresight position using the <b><i>Move to Boresight</i></b> button.")));
    layout->addWidget(wrappedLabel(QStringLiteral("2. Place system in track mode to track the Boresight")));
    QVBoxLayout *groupLayout = nullptr;
    // Here m_el and m_az are read-only labels, not spin boxes as on FindBoresightPage. They are
    // for display; the actions below read the wizard fields.
    QGroupBox *group = positionGroup(QStringLiteral("Boresight Position"), m_el, m_az, groupLayout);
    auto *move = primaryButton(QStringLiteral("Move to Boresight"));
    groupLayout->addLayout(centred(move));
    auto *side = new QHBoxLayout;
    side->addWidget(group);
    side->addWidget(modePanel(m_appData, {AxisModePanel::FI_Search, AxisModePanel::FI_Slave,
                                          AxisModePanel::FI_Acquire, AxisModePanel::FI_Designate,
                                          AxisModePanel::FI_Camera, AxisModePanel::FI_ModeSettings}));
    layout->addLayout(side);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "3. Set the Azimuth true north offset using the <b><i>Set Current Position as Boresight "
        "Position</i></b> button as the sytem is tracking.")));
    auto *set = setOffsetButton(m_appData, QStringLiteral("Set Current Position as Boresight Position"));
    layout->addLayout(centred(set));
    layout->addStretch(1);

    connect(move, &QPushButton::clicked, this, &TrackBoresightPage::moveBoresight);
    connect(set, &QPushButton::clicked, this, &TrackBoresightPage::setOffset);
}

// QWizard calls this when the page is entered with Next. The constructor would be too early, as
// the page is not in a wizard then and the operator has typed nothing yet.
void TrackBoresightPage::initializePage()
{
    bool converted = false;
    const double az = field(QStringLiteral("boresight.az")).toDouble(&converted);
    if (converted)
        m_az->setText(degrees(az));
    const double el = field(QStringLiteral("boresight.el")).toDouble(&converted);
    if (converted)
        m_el->setText(degrees(el));
}

void TrackBoresightPage::moveBoresight()
{
    // Reads the fields instead of the labels, whose text is formatted and would have to be parsed
    // back, perhaps with fewer digits.
    TrueNorth::movePosition(m_appData, field(QStringLiteral("boresight.az")).toDouble(),
                            field(QStringLiteral("boresight.el")).toDouble(), this);
}

void TrackBoresightPage::setOffset()
{
    // The field is looked up when the reference is asked for. The lambda uses this page through
    // its captured pointer, and the page is also passed as the parent.
    TrueNorth::setOffset(
        m_appData, fixedReference([this] { return field(QStringLiteral("boresight.az")).toDouble(); }),
        this);
}

} // namespace Veltrane
