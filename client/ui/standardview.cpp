/*
 * Builds a three-column page of panels and switches its stacks as the mode panel reports choices.
 * The constructor makes the grid and the stacks first, since the pages are put into them, then
 * files the right-hand pages in a map by settings id. Afterwards a settings change looks its page
 * up in that map and raises it, while a designates click picks a centre page by the sender's
 * property.
 */
#include "ui/standardview.h"

#include "state/appdata.h"
#include "ui/axisdialpanel.h"
#include "ui/axismodepanel.h"
#include "ui/camerapanel.h"
#include "ui/designatespanel.h"
#include "ui/inputmodepanel.h"
#include "ui/rssipanel.h"
#include "ui/searchpanel.h"
#include "ui/slavepanel.h"
#include "ui/trackchannelpanel.h"
#include "ui/trackerrorpanel.h"
#include "widgets/cachedgroupbox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

namespace Veltrane {

StandardView::StandardView(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), m_appData(std::move(appData)), m_grid(new QGridLayout(this))
{
    for (int column = 0; column < 3; ++column)
        m_grid->setColumnStretch(column, 1);
    m_grid->setRowStretch(0, 2);
    m_grid->setRowStretch(1, 1);
    m_grid->setRowStretch(2, 0);

    addGroup(0, 0, QStringLiteral("Elevation"), new AxisDialPanel(m_appData, El));
    addGroup(0, 1, QStringLiteral("Tracking"), new TrackErrorPanel(m_appData));
    addGroup(0, 2, QStringLiteral("Azimuth"), new AxisDialPanel(m_appData, Az));

    m_leftStack = addStack(QStringLiteral("leftPanelStack"), 1, 0);
    m_leftStack->addWidget(new RssiPanel(m_appData));
    // Spans rows 1 and 2, so the mode panel reaches down between the two input controls.
    m_centerStack = addStack(QStringLiteral("centerPanelStack"), 1, 1, 2);
    m_rightStack = addStack(QStringLiteral("rightPanelStack"), 1, 2);

    addGroup(2, 0, QStringLiteral("Elevation Input Control"), new InputModePanel(m_appData, El));
    addGroup(2, 2, QStringLiteral("Azimuth Input Control"), new InputModePanel(m_appData, Az));

    // The view has no Designate button: the designates are a right-hand page.
    auto *modePanel = new AxisModePanel(m_appData);
    modePanel->showFeature(AxisModePanel::FI_Designate, false);
    modePanel->setProperty("panel", 1);
    m_centerStack->addWidget(modePanel);

    addRightPage(AxisModePanel::SI_Designates, new DesignatesPanel(m_appData, false));
    addRightPage(AxisModePanel::SI_Slave, new SlavePanel(m_appData));
    addRightPage(AxisModePanel::SI_Search, new SearchPanel(m_appData));
    addRightPage(AxisModePanel::SI_TrackChannel, new TrackChannelPanel(m_appData));
    addRightPage(AxisModePanel::SI_Camera, new CameraPanel(m_appData));
    // The connection below reports later changes only, so the page of the present setting is
    // raised here, once the pages exist.
    onUpdateRightPanel(modePanel->currentSettingsId());

    connect(modePanel, &AxisModePanel::designatesClicked, this, &StandardView::onUpdateCenterPanel);
    connect(modePanel, &AxisModePanel::settingsChanged, this, &StandardView::onUpdateRightPanel);
}

StandardView::~StandardView() = default;

void StandardView::onUpdateCenterPanel()
{
    // sender() is null on a direct call, and a missing property converts to 0. With the mode panel
    // alone in the stack the count is 1, so its value 1 falls back to page 0.
    int page = sender() ? sender()->property("panel").toInt() : 0;
    if (page < 0 || page >= m_centerStack->count())
        page = 0;
    m_centerStack->setCurrentIndex(page);
}

void StandardView::onUpdateRightPanel(AxisModePanel::SettingsId mode)
{
    // value() gives null for an id not in the map, which leaves the current page up.
    if (QWidget *page = m_rightPages.value(mode))
        m_rightStack->setCurrentWidget(page);
}

QGroupBox *StandardView::addGroup(int row, int column, const QString &title, QWidget *panel)
{
    auto *group = new CachedGroupBox(title);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    m_grid->addWidget(group, row, column);
    return group;
}

QStackedWidget *StandardView::addStack(const QString &name, int row, int column, int rowSpan)
{
    auto *stack = new QStackedWidget;
    stack->setObjectName(name);
    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->addWidget(stack, 1);
    m_grid->addLayout(layout, row, column, rowSpan, 1);
    return stack;
}

void StandardView::addRightPage(AxisModePanel::SettingsId id, QWidget *panel)
{
    // Counts the keys below id to find the slot: with ids 1 and 4 present, id 3 gets index 1,
    // between them. Pages may thus be added in any order.
    int index = 0;
    for (auto it = m_rightPages.cbegin(); it != m_rightPages.cend() && it.key() < id; ++it)
        ++index;
    m_rightPages.insert(id, panel);
    m_rightStack->insertWidget(index, panel);
}

} // namespace Veltrane
