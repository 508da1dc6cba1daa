/*
 * Builds a navigation list and a stack of pages from constant tables that pair a PanelIndex with a
 * label and a factory function. Selecting an entry, by mouse or through setCurrentIndex(), ends in
 * onItemSelectionChanged(), which clears the other lists, sets the header and brings the page
 * forward. createPanel() makes a page on first demand and caches it in m_panels. m_stackIndex
 * records where the page landed in the stack, since that depends on the order of creation and not
 * on PanelIndex.
 */
#include "settings/settingsview.h"

#include "settings/arrowkeypanel.h"
#include "settings/autostowhardwarepanel.h"
#include "settings/axishardwarepanel.h"
#include "settings/axismissionpanel.h"
#include "settings/datetimehardwarepanel.h"
#include "settings/dehydratorhardwarepanel.h"
#include "settings/designatessettingspanel.h"
#include "settings/errormetersettingspanel.h"
#include "settings/feedhardwarepanel.h"
#include "settings/generalhardwarepanel.h"
#include "settings/handwheelspanel.h"
#include "settings/joystickpanel.h"
#include "settings/locationpanel.h"
#include "settings/networkpanel.h"
#include "settings/receivermissionpanel.h"
#include "settings/slavemissionpanel.h"
#include "settings/statusmissionpanel.h"
#include "settings/stowhardwarepanel.h"
#include "settings/trackpanel.h"

#include "state/appdata.h"
#include "widgets/collapsiblebox.h"

#include "common.pb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Veltrane {

namespace {

using Factory = QWidget *(*)(const QSharedPointer<AppData> &);

// The templates give page constructors with different arguments one plain function type, so a
// table can hold them. The page is made without a parent; createPanel() hands it to the stack,
// which then owns it.
template <typename Page>
QWidget *make(const QSharedPointer<AppData> &appData)
{
    return new Page(appData, nullptr);
}

template <typename Page, Axis axis>
QWidget *makeAxis(const QSharedPointer<AppData> &appData)
{
    return new Page(appData, axis, nullptr);
}

template <typename Page, Feed feed>
QWidget *makeFeed(const QSharedPointer<AppData> &appData)
{
    return new Page(appData, feed, nullptr);
}

struct Entry
{
    SettingsView::PanelIndex index;
    const char *text;
    Factory create;
};

// Points into an entry table. A pointer does not carry the array's length, so count travels with
// it.
struct Group
{
    const char *title;
    const Entry *entries;
    int count;
};

// Entries in list order.
const Entry ClientEntries[] = {
    {SettingsView::PI_ErrorMeter, "Error Meter", &make<ErrorMeterSettingsPanel>},
    {SettingsView::PI_ArrowKeys, "Arrow Keys", &make<ArrowKeyPanel>},
    {SettingsView::PI_HandWheels, "Hand Wheels", &make<HandwheelsPanel>},
    {SettingsView::PI_Joystick, "Joystick", &make<JoystickPanel>},
};

// List order is independent of the enum: Designates has the value 4 but sits in row 2 here. A row
// number therefore can't stand in for a PanelIndex.
const Entry MissionEntries[] = {
    {SettingsView::PI_AzimuthMission, "Azimuth", &makeAxis<AxisMissionPanel, Az>},
    {SettingsView::PI_ElevationMission, "Elevation", &makeAxis<AxisMissionPanel, El>},
    {SettingsView::PI_Designates, "Designates", &make<DesignatesSettingsPanel>},
    {SettingsView::PI_Location, "Location", &make<LocationPanel>},
    {SettingsView::PI_Receivers, "Receivers", &make<ReceiverMissionPanel>},
    {SettingsView::PI_Slaving, "Slaving", &make<SlaveMissionPanel>},
    {SettingsView::PI_Status, "Status", &make<StatusMissionPanel>},
    {SettingsView::PI_Track, "Track", &make<TrackPanel>},
};

const Entry HardwareEntries[] = {
    {SettingsView::PI_General, "General", &make<GeneralHardwarePanel>},
    {SettingsView::PI_DateTime, "Date & Time", &make<DateTimeHardwarePanel>},
    {SettingsView::PI_Network, "Network", &make<NetworkPanel>},
    {SettingsView::PI_AzimuthHardware, "Azimuth", &makeAxis<AxisHardwarePanel, Az>},
    {SettingsView::PI_ElevationHardware, "Elevation", &makeAxis<AxisHardwarePanel, El>},
    {SettingsView::PI_Stow, "Stow", &make<StowHardwarePanel>},
    {SettingsView::PI_AutoStow, "Auto Stow", &make<AutoStowHardwarePanel>},
    {SettingsView::PI_Feed1, "Feed 1", &makeFeed<FeedHardwarePanel, F_Feed1>},
    {SettingsView::PI_Feed2, "Feed 2", &makeFeed<FeedHardwarePanel, F_Feed2>},
    {SettingsView::PI_Feed3, "Feed 3", &makeFeed<FeedHardwarePanel, F_Feed3>},
    {SettingsView::PI_Feed4, "Feed 4", &makeFeed<FeedHardwarePanel, F_Feed4>},
    {SettingsView::PI_Dehydrator, "Dehydrator", &make<DehydratorHardwarePanel>},
};

// Takes the array by reference so that N is deduced from its size, here 4, 8 and 12 for the three
// tables. A new entry is counted without further edits.
template <int N>
constexpr int count(const Entry (&)[N])
{
    return N;
}

const Group Groups[] = {
    {"Client Preferences", ClientEntries, count(ClientEntries)},
    {"Mission", MissionEntries, count(MissionEntries)},
    {"Hardware", HardwareEntries, count(HardwareEntries)},
};

// Returns the first match, so an index listed twice would get the factory of its earlier entry.
// Null tells createPanel() that the index has no page.
Factory factoryOf(SettingsView::PanelIndex index)
{
    for (const Group &group : Groups) {
        for (int i = 0; i < group.count; ++i) {
            if (group.entries[i].index == index)
                return group.entries[i].create;
        }
    }
    return nullptr;
}

} // namespace

// The page for initial is created during construction. SettingsDialog passes PI_ErrorMeter and
// then selects the requested index, so the Error Meter page exists whichever page it opens on.
SettingsView::SettingsView(QSharedPointer<AppData> appData, PanelIndex initial, QWidget *parent)
    : QWidget(parent)
    , m_appData(std::move(appData))
    , m_initial(initial)
{
    setupUi();
}

SettingsView::~SettingsView() = default;

void SettingsView::setupUi()
{
    m_stack = new QStackedWidget(this);

    auto *tree = new CollapsibleBoxTreeWidget(this);
    for (const Group &group : Groups) {
        auto *list = new CollapsibleListWidget;
        for (int i = 0; i < group.count; ++i) {
            const Entry &entry = group.entries[i];
            auto *item = new QListWidgetItem(QString::fromUtf8(entry.text), list);
            // The index stored on the item is the link from a row back to its page; both
            // setCurrentIndex() and the selection slot read it.
            item->setData(Qt::UserRole, static_cast<int>(entry.index));
        }
        const QString title = QString::fromUtf8(group.title);
        tree->addGroup(title, list);
        // Labels repeat between groups, so the header needs the title of the list that an item
        // came from.
        m_groupTitles.insert(list, title);
        m_lists.append(list);
    }
    for (QListWidget *list : qAsConst(m_lists))
        connect(list, &QListWidget::itemSelectionChanged, this, &SettingsView::onItemSelectionChanged);

    // This text lasts until the first selection replaces it.
    m_header = new QLabel(QStringLiteral("Header"), this);
    m_header->setProperty("control", "header");

    auto *right = new QVBoxLayout;
    right->addWidget(m_header);
    right->addWidget(m_stack, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(tree, 0);
    layout->addLayout(right, 1);

    // Must come last: the selection signal runs the slot at once, and that slot writes m_header
    // and adds to m_stack. The connections above must also be in place, or no page would appear.
    setCurrentIndex(m_initial);
}

void SettingsView::setCurrentIndex(PanelIndex index)
{
    for (QListWidget *list : qAsConst(m_lists)) {
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toInt() == index) {
                // Changing the row is enough; the header and the stack follow from the list's
                // selection signal.
                list->setCurrentRow(row);
                return;
            }
        }
    }
}

void SettingsView::onItemSelectionChanged()
{
    // The slot depends on sender() to know which list changed, so calling it directly, outside a
    // signal, does nothing.
    auto *list = qobject_cast<QListWidget *>(sender());
    if (!list)
        return;
    for (QListWidget *other : qAsConst(m_lists)) {
        if (other == list)
            continue;
        // Without the block, clearing another list would enter this slot again with that list as
        // sender, and it would clear the selection just made. The earlier blocking state is put
        // back afterwards.
        const bool blocked = other->blockSignals(true);
        other->clearSelection();
        other->blockSignals(blocked);
    }
    QListWidgetItem *item = list->currentItem();
    if (!item)
        return;
    // The group title keeps equal labels apart, as in "Mission - Azimuth" and "Hardware -
    // Azimuth".
    m_header->setText(QStringLiteral("%1 - %2").arg(m_groupTitles.value(list), item->text()));
    const auto index = static_cast<PanelIndex>(item->data(Qt::UserRole).toInt());
    // If Error Meter was created first and Network second, Network is at stack position 1 although
    // its PanelIndex is 14, hence the lookup. Showing a page built on SettingsPanelBase also makes
    // it load again.
    if (createPanel(index))
        m_stack->setCurrentIndex(m_stackIndex.value(index));
}

QWidget *SettingsView::createPanel(PanelIndex index)
{
    // Returning the cached page keeps edits that were not yet applied when the user moves to
    // another entry and back.
    if (QWidget *page = m_panels.value(index))
        return page;
    const Factory create = factoryOf(index);
    if (!create)
        return nullptr;
    QWidget *page = create(m_appData);
    m_panels.insert(index, page);
    // Pages go in at the end, so positions recorded earlier stay valid. Adding a page does not
    // bring it forward, except that QStackedWidget makes the first one current.
    if (m_stack && page)
        m_stackIndex.insert(index, m_stack->insertWidget(m_stack->count(), page));
    return page;
}

QString SettingsView::headerText() const
{
    return m_header->text();
}

QWidget *SettingsView::currentPanel() const
{
    // Null while the stack is empty, as when the initial index matched no entry.
    return m_stack->currentWidget();
}

} // namespace Veltrane
