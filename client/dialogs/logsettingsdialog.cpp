/*
 * Edits the controller's log rate and the set of data items it logs. The constructor makes one
 * switch for each data item, and a switch's position in m_items is its item number, which is also
 * its position in the lists exchanged with the log service. onStreamsStarted() reads the values
 * into the form and onStreamsStopped() marks them as no longer live. m_state keeps which fields
 * were read, and m_itemsLoaded how many switches were. onApply() relies on both to send back
 * nothing but values that came from a successful read.
 */
#include "dialogs/logsettingsdialog.h"

#include "dialogs/formguard.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/switchbutton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Veltrane {

namespace Log = Norvastile::Proto::Log;

namespace {

// The values index the groups and grids arrays in the constructor, so their order must match the
// order in which those boxes are created.
enum Group { SystemGroup, AxisGroup, TrackingGroup };

// Where a data item's switch goes: its text, its group box, and its cell in that box's grid.
struct ItemPlace
{
    QString text;
    Group group;
    int row;
    int column;
};

// Works out a switch's text and cell from the item number, partly by arithmetic. It therefore
// depends on how the data items are numbered, and renumbering them means changing this function
// too.
ItemPlace itemPlace(int item)
{
    static const char *const axisNames[] = {
        "Op. Mode",          "Position, Command", "Position, Actual", "Velocity, Command",
        "Velocity, Actual",  "Current",           "Slave Position"};
    // Row 5 is left out here because the two acceleration items, which are numbered apart from
    // this range, take it.
    static const int axisRows[] = {0, 1, 2, 3, 4, 6, 7};
    const auto axisItem = [](int column, const char *name, int row) {
        return ItemPlace{QString::fromLatin1(column == 0 ? "Az " : "El ") + QLatin1String(name),
                         AxisGroup, row, column};
    };
    // Expects the range to start at 0, with even numbers for azimuth and odd ones for elevation.
    // Item 5 has column 5 % 2 = 1 and index 5 / 2 = 2, which gives "El Position, Actual" in row 2.
    if (item >= Log::DI_OP_MODE_AZ && item <= Log::DI_SLAVE_EL)
        return axisItem(item % 2, axisNames[item / 2], axisRows[item / 2]);
    // Expects channel 1 to be item 16: its text number is 16 - 15 = 1, its row 16 / 2 + 1 = 9 and
    // its column 0. Channel 2, item 17, sits beside it in column 1.
    if (item >= Log::DI_TRACK_CHANNEL1 && item <= Log::DI_TRACK_CHANNEL16)
        return {QStringLiteral("Channel %1").arg(item - 15), TrackingGroup, item / 2 + 1, item % 2};
    switch (item) {
    case Log::DI_FAULT_FLAGS:
        return {QStringLiteral("Fault Flags"), SystemGroup, 0, 1};
    case Log::DI_TRACK_CHANNEL:
        return {QStringLiteral("Active Channel"), TrackingGroup, 0, 0};
    case Log::DI_ACCEL_ACT_AZ:
    case Log::DI_ACCEL_ACT_EL:
        // The difference is the column, so the elevation item must directly follow the azimuth
        // one.
        return axisItem(item - Log::DI_ACCEL_ACT_AZ, "Accel, Actual", 5);
    case Log::DI_STATUS_FLAGS:
        return {QStringLiteral("Status Flags"), SystemGroup, 0, 0};
    case Log::DI_TRACK_FLAGS:
    // An item without a case would get this text and this cell too, on top of the real switch, so
    // a new data item needs a case of its own.
    default:
        return {QStringLiteral("Track Flags"), TrackingGroup, 0, 1};
    }
}

QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    return label;
}

// Closes a grid with a row of two expanding gaps.
void endGrid(QGridLayout *grid)
{
    // The first row after those in use, which is why this runs once the grid has its other
    // contents.
    const int row = grid->rowCount();
    for (int column = 0; column < 2; ++column)
        grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), row,
                      column);
}

} // namespace

LogSettingsDialog::LogSettingsDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
    , m_state(new FormState(&ErrorDialog::statusText, this))
{
    // The rule reads m_live each time it is asked, so a change of m_live has to be followed by a
    // refresh of m_state.
    m_state->setRule([this](const QWidget *) { return m_live; });
    // A stream restart (the same user logging in again) loads it again: the
    // operator's pending changes stay, marked.
    m_state->setKeepsChanges(true);
    setObjectName(QStringLiteral("Veltrane__LogSettingsDialog"));
    setWindowTitle(QStringLiteral("Log Settings"));

    auto *general = new QGroupBox(QStringLiteral("General"), this);
    auto *generalGrid = new QGridLayout(general);
    m_rate = new QComboBox(general);
    m_rate->setProperty("control", QStringLiteral("form"));
    m_rate->setProperty("align", QStringLiteral("right"));
    generalGrid->addWidget(formLabel(QStringLiteral("Rate"), general), 0, 0);
    generalGrid->addWidget(m_rate, 0, 1);
    endGrid(generalGrid);

    QGroupBox *groups[3] = {new QGroupBox(QStringLiteral("System Data"), this),
                            new QGroupBox(QStringLiteral("Axis Data"), this),
                            new QGroupBox(QStringLiteral("Tracking Data"), this)};
    QGridLayout *grids[3];
    for (int g = 0; g < 3; ++g) {
        grids[g] = new QGridLayout(groups[g]);
        // Close rows: the column of 36 switches fits a 768-pixel screen.
        grids[g]->setVerticalSpacing(3);
    }
    // The switches must be appended in item order, because loading and applying address them by
    // number.
    for (int item = 0; item < Log::NumOfDataItems; ++item) {
        const ItemPlace place = itemPlace(item);
        auto *button = new SwitchButton(place.text, groups[place.group]);
        button->setObjectName(QStringLiteral("dataItem%1").arg(item));
        grids[place.group]->addWidget(button, place.row, place.column);
        m_items.append(button);
    }
    for (QGridLayout *grid : grids)
        endGrid(grid);

    auto *apply = new QPushButton(QStringLiteral("Apply"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    apply->setProperty("style", QStringLiteral("primary"));
    close->setProperty("style", QStringLiteral("primary"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(groups[SystemGroup]);
    layout->addWidget(groups[AxisGroup]);
    layout->addWidget(groups[TrackingGroup]);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Every field is registered before the first load below can record a result for it.
    m_state->add(m_rate);
    for (SwitchButton *item : qAsConst(m_items))
        m_state->add(item);
    m_state->update();

    connect(apply, &QPushButton::clicked, this, &LogSettingsDialog::onApply);
    // Closing sends nothing; changes that were not applied are dropped.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, apply);
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        // Queued, so the slot runs from this dialog's event loop after the channel has finished
        // sending the signal, not in the middle of it.
        connect(channel.data(), &ClientChannel::onStreamsStarted, this,
                &LogSettingsDialog::onStreamsStarted, Qt::QueuedConnection);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this,
                &LogSettingsDialog::onStreamsStopped, Qt::QueuedConnection);
        // On a channel that is already connected, the start signal may have gone out before the
        // connect, so the first load is done by hand.
        if (channel->isConnected())
            onStreamsStarted();
    }
    closeWithSession(this, m_appData);
}

LogSettingsDialog::~LogSettingsDialog() = default;

// Reads the rates on offer, the current rate and the item flags, each with its own status, where
// true means failure. One failed read does not keep the others from being shown, except that the
// rate depends on the list of rates.
void LogSettingsDialog::onStreamsStarted()
{
    const auto log = m_appData->getService<LogClientService>(LogClientService::serviceId());
    if (!log)
        return;
    m_live = true;

    // A value is shown only when its read went through.
    QVector<int> rates;
    const Core::Status ratesRead = log->getSupportedRates(rates);
    if (!ratesRead) {
        const FormState::Loading loading(*m_state);
        // The operator's pick, when still offered, stays picked.
        const QVariant picked = m_rate->currentData();
        m_rate->clear();
        for (int rate : rates)
            m_rate->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
        // findData() gives -1 for a rate that is no longer offered, which leaves the box without a
        // choice: a pick of 10 is lost when the new list holds 1 and 5.
        m_rate->setCurrentIndex(m_rate->findData(picked));
    }
    int rate = 0;
    // If the list of rates failed, getRate() is not called and the rate takes over that error.
    const Core::Status rateRead = ratesRead ? ratesRead : log->getRate(rate);
    m_state->recordAndLoad(m_rate, rateRead, rate); // a rate not offered: none chosen

    // Items past those the reply held are unread.
    QVector<bool> items;
    int count = 0;
    const Core::Status itemsRead = log->getDataItems(items, count);
    // Limited by both sides: with 36 switches, a reply of 30 items loads 30 and a reply of 40
    // loads 36. A failed read loads none.
    m_itemsLoaded = itemsRead ? 0 : qMin(count, m_items.size());
    const Core::Status missing(ErrorNotFound, QStringLiteral("not in the controller's reply"));
    // A failed read marks every switch with its error. Otherwise the switches below m_itemsLoaded
    // count as read and the rest get the missing status, so items is not indexed past what the
    // reply held.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_state->record(m_items[i], itemsRead ? itemsRead : i < m_itemsLoaded ? Core::Status() : missing))
            m_state->load(m_items[i], items[i]);
    }
}

// With both values reset, onApply() sends neither rate nor items until the next start has loaded
// them again.
void LogSettingsDialog::onStreamsStopped()
{
    m_live = false;
    m_itemsLoaded = 0;
    m_state->update();
}

void LogSettingsDialog::onApply()
{
    const auto log = m_appData->getService<LogClientService>(LogClientService::serviceId());
    // Without the service nothing can be sent, and the dialog simply closes.
    if (!log) {
        done(QDialog::Accepted);
        return;
    }
    CommandReport errors(m_appData, QStringLiteral("apply log settings"), this);
    // Only what was loaded goes back: never a rate or flags nobody read.
    if (m_live && !m_state->isUnread(m_rate) && m_rate->currentIndex() >= 0)
        errors.add(QStringLiteral("Rate -"), log->setRate(m_rate->currentData().toInt()));
    // Sends just the leading switches that were loaded: after a reply of 30 items the list has 30
    // entries, not 36. This call is made even if setting the rate failed.
    if (m_itemsLoaded > 0) {
        QVector<bool> items;
        for (int i = 0; i < m_itemsLoaded; ++i)
            items.append(m_items[i]->isChecked());
        errors.add(QStringLiteral("Data Items -"), log->setDataItems(items));
    }
    // A true result from finish() keeps the dialog open with the operator's choices in place.
    if (!errors.finish())
        done(QDialog::Accepted);
}

} // namespace Veltrane
