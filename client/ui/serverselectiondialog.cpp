/*
 * Fills two lists, saved controllers and detected beacons, from the server model and keeps them in
 * step with its signals. A row is a pair, a list item that reserves the space and a widget that
 * draws it, and both are kept in maps under one key: the entry's id or the beacon's text. Row
 * signals come back to the dialog, except a delete click, which goes straight to the model; the
 * row leaves only when the model reports the removal. The selection handlers work across both
 * lists, so that choosing a row in one clears the other and moves the buttons along.
 */
#include "ui/serverselectiondialog.h"

#include "state/appdata.h"
#include "state/servermodel.h"
#include "ui/manualserverdialog.h"
#include "widgets/dialogbuttons.h"
#include "widgets/iconfont.h"
#include "widgets/serverlistrows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace Veltrane {

namespace {

// Equal to QListWidgetItem::UserType, the lowest type value Qt leaves to applications.
constexpr int RowItemType = 1000;

QListWidget *serverList(const QString &objectName, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// The row's item, given the widget. The list places the widget in the
// item's text area, which the style's item box (the line between rows)
// makes smaller than the item: the item is that much larger than the row.
QListWidgetItem *addRow(QListWidget *list, QWidget *row)
{
    // Constructing the item with the list appends it and gives the list ownership. This has to
    // come first, because setItemWidget needs an item that is already in the list.
    auto *item = new QListWidgetItem(list, RowItemType);
    list->setItemWidget(item, row);
    // Polishing applies the style sheet, which can change fonts, margins and borders. Both widgets
    // are polished before measuring, or the sizes below could come from the unstyled look.
    row->ensurePolished();
    list->ensurePolished();
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = QRect(QPoint(0, 0), row->sizeHint());
    // As the delegate places a widget: across all the room the item has.
    option.showDecorationSelected = true;
    const QRect room = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
    // If the row wants 40 pixels and the style leaves 38 of a 40 pixel item for the text area, the
    // item gets 40 + (40 - 38) = 42. Only the height is corrected.
    item->setSizeHint(row->sizeHint() + QSize(0, option.rect.height() - room.height()));
    return item;
}

// Gives null for a null item, for an item without a widget and for a widget of another class, so
// callers can pass a signal's item pointers unchecked.
template <class Row>
Row *rowOf(QListWidget *list, QListWidgetItem *item)
{
    return item ? qobject_cast<Row *>(list->itemWidget(item)) : nullptr;
}

// Only one list has a current row: clearing it hides its buttons through
// the list's own signals.
void clearCurrent(QListWidget *list)
{
    // An item can be current without being selected and the reverse, so both are tested; the
    // selection model's clear() drops both and signals each change.
    if (list->currentItem() || !list->selectedItems().isEmpty())
        list->selectionModel()->clear();
}

// Sets the buttons on every row from its selection state, so it needs no record of which row had
// them before.
template <class Row>
void showButtonsOfSelected(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (Row *row = rowOf<Row>(list, item))
            row->setButtonsVisible(item->isSelected());
    }
}

} // namespace

ServerSelectionDialog::ServerSelectionDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__ServerSelectionDialog"));
    setWindowTitle(QStringLiteral("Server Selection"));
    resize(630, 474);

    m_addButton = new QPushButton(QStringLiteral("Add"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setProperty("style", QStringLiteral("primary"));
    auto *labelSaved = new QLabel(QStringLiteral("Saved Controllers:"), this);
    labelSaved->setObjectName(QStringLiteral("labelSaved"));
    m_savedList = serverList(QStringLiteral("savedList"), this);
    auto *labelDetected = new QLabel(QStringLiteral("Detected Controllers:"), this);
    labelDetected->setObjectName(QStringLiteral("labelDetected"));
    m_detectedList = serverList(QStringLiteral("detectedList"), this);
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setProperty("style", QStringLiteral("primary"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_addButton);
    top->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(labelSaved);
    layout->addWidget(m_savedList, 1);
    layout->addWidget(labelDetected);
    layout->addWidget(m_detectedList, 1);
    layout->addLayout(bottom);

    // Without app data or a model the lists stay empty. Existing entries pass through the same
    // slots as later ones, so both get the same keys and connections.
    if (const QSharedPointer<ServerModel> model = m_appData ? m_appData->serverModel() : nullptr) {
        for (const ServerEntry &entry : model->servers())
            onServerAddedOrUpdated(entry);
        for (const Beacon &beacon : model->beacons())
            onBeaconAdded(beacon);
        connect(model.data(), &ServerModel::serverAdded, this, &ServerSelectionDialog::onServerAddedOrUpdated);
        connect(model.data(), &ServerModel::serverUpdated, this, &ServerSelectionDialog::onServerAddedOrUpdated);
        connect(model.data(), &ServerModel::serverRemoved, this, &ServerSelectionDialog::onServerRemoved);
        connect(model.data(), &ServerModel::beaconAdded, this, &ServerSelectionDialog::onBeaconAdded);
        connect(model.data(), &ServerModel::beaconRemoved, this, &ServerSelectionDialog::onBeaconRemoved);
    }

    connect(m_closeButton, &QPushButton::clicked, this, &ServerSelectionDialog::onCloseClicked);
    // Selection and current item can change separately, so each list reports both.
    connect(m_savedList, &QListWidget::itemSelectionChanged, this,
            &ServerSelectionDialog::onSavedSelectionChanged);
    connect(m_savedList, &QListWidget::currentItemChanged, this, &ServerSelectionDialog::onSavedItemChanged);
    connect(m_detectedList, &QListWidget::itemSelectionChanged, this,
            &ServerSelectionDialog::onBeaconSelectionChanged);
    connect(m_detectedList, &QListWidget::currentItemChanged, this,
            &ServerSelectionDialog::onBeaconItemChanged);

    m_addButton->setFont(IconFont::withGlyphFallback(m_addButton->font()));
    m_addButton->setText(IconFont::text(IconFont::PlusSquare) + QStringLiteral(" Add"));
    connect(m_addButton, &QPushButton::clicked, this, &ServerSelectionDialog::onAddClicked);
    // Enter never connects, adds a server or ends the program.
    DialogButtons::enterPresses(this, nullptr);
}

ServerSelectionDialog::~ServerSelectionDialog() = default;

void ServerSelectionDialog::setExitMode(bool exit)
{
    // The starting state, false, matches the "Close" text set in the constructor, so nothing needs
    // doing until the mode really changes.
    if (exit == m_exitMode)
        return;
    m_exitMode = exit;
    m_closeButton->setText(exit ? QStringLiteral("Exit") : QStringLiteral("Close"));
}

void ServerSelectionDialog::onConnectRequested(QString uri)
{
    // done() hides the dialog and, under exec(), only asks its event loop to quit: the signal
    // below still goes out before exec() returns.
    done(QDialog::Accepted);
    emit connectRequested(uri);
}

void ServerSelectionDialog::onCloseClicked()
{
    done(QDialog::Rejected);
    if (m_exitMode)
        emit exitClicked();
    else
        emit closeClicked();
}

void ServerSelectionDialog::closeEvent(QCloseEvent *event)
{
    // Spontaneous means that the window system asked for the close. A close() from code goes to
    // QDialog instead and emits neither exitClicked nor closeClicked.
    if (event->spontaneous()) {
        onCloseClicked();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

void ServerSelectionDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own Escape handling would reject without emitting exitClicked or closeClicked.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        onCloseClicked();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ServerSelectionDialog::onAddClicked()
{
    runManualServerDialog(false, ServerEntry());
}

void ServerSelectionDialog::onEditEntry(ServerEntry entry)
{
    runManualServerDialog(true, entry);
}

void ServerSelectionDialog::runManualServerDialog(bool edit, const ServerEntry &entry)
{
    // The lists follow the model's signals, whatever the dialog's result.
    QPointer<ManualServerDialog> dialog = new ManualServerDialog(m_appData, edit, this);
    // The entry is used only for editing; adding passes a default one that is ignored.
    if (edit)
        dialog->setServerEntry(entry);
    // exec() runs a nested event loop in which this dialog, the parent, could be destroyed and
    // take the child with it. The QPointer is then null, and the delete does nothing.
    dialog->exec();
    delete dialog;
}

void ServerSelectionDialog::onServerAddedOrUpdated(const ServerEntry &entry)
{
    const QString key = entry.id();
    // A known id is updated in place, keeping its position and selection; an update for an id
    // without a row adds one.
    if (ServerListItemWidget *row = m_savedWidgets.value(key)) {
        row->setServerEntry(entry);
        return;
    }
    auto *row = new ServerListItemWidget;
    row->setServerEntry(entry);
    connect(row, &ServerListItemWidget::connectRequested, this, &ServerSelectionDialog::onConnectRequested);
    connect(row, &ServerListItemWidget::editClicked, this, &ServerSelectionDialog::onEditEntry);
    if (const QSharedPointer<ServerModel> model = m_appData->serverModel())
        connect(row, &ServerListItemWidget::deleteClicked, model.data(), &ServerModel::removeServer);
    // Both maps must gain and lose a key together: a widget left behind here would make the next
    // add update a dead row instead of creating one.
    m_savedWidgets.insert(key, row);
    m_savedItems.insert(key, addRow(m_savedList, row));
}

void ServerSelectionDialog::onServerRemoved(const ServerEntry &entry)
{
    // The row may be the sender (its delete button): it goes later.
    delete m_savedItems.take(entry.id());
    // For an id without a row, take() gives null: the delete above does nothing and this step is
    // skipped.
    if (ServerListItemWidget *row = m_savedWidgets.take(entry.id()))
        row->deleteLater();
}

void ServerSelectionDialog::onBeaconAdded(const Beacon &beacon)
{
    // Beacons with the same text share one row; a repeated one only refreshes it.
    const QString key = beacon.toString();
    if (BeaconListItemWidget *row = m_detectedWidgets.value(key)) {
        row->setBeacon(beacon);
        return;
    }
    auto *row = new BeaconListItemWidget;
    row->setBeacon(beacon);
    connect(row, &BeaconListItemWidget::connectRequested, this, &ServerSelectionDialog::onConnectRequested);
    m_detectedWidgets.insert(key, row);
    m_detectedItems.insert(key, addRow(m_detectedList, row));
}

void ServerSelectionDialog::onBeaconRemoved(const Beacon &beacon)
{
    const QString key = beacon.toString();
    delete m_detectedItems.take(key);
    if (BeaconListItemWidget *row = m_detectedWidgets.take(key))
        row->deleteLater();
}

void ServerSelectionDialog::onSavedSelectionChanged()
{
    // Only a non-empty selection clears the other list. Clearing fires that list's handlers with
    // nothing selected, so they do not clear back and the exchange ends.
    if (!m_savedList->selectedItems().isEmpty())
        clearCurrent(m_detectedList);
    showButtonsOfSelected<ServerListItemWidget>(m_savedList);
}

void ServerSelectionDialog::onSavedItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    if (current)
        clearCurrent(m_detectedList);
    // Either pointer may be null: previous when there was no current row, current when the other
    // list has cleared this one. In the second case only the hiding takes effect.
    if (ServerListItemWidget *row = rowOf<ServerListItemWidget>(m_savedList, previous))
        row->setButtonsVisible(false);
    if (ServerListItemWidget *row = rowOf<ServerListItemWidget>(m_savedList, current))
        row->setButtonsVisible(true);
}

void ServerSelectionDialog::onBeaconSelectionChanged()
{
    // Picking a beacon while a saved row is selected empties the saved list first, whose handlers
    // hide its buttons; then the beacon's own buttons are shown.
    if (!m_detectedList->selectedItems().isEmpty())
        clearCurrent(m_savedList);
    showButtonsOfSelected<BeaconListItemWidget>(m_detectedList);
}

void ServerSelectionDialog::onBeaconItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    // As in the saved list, a null current must leave the other list alone, or clearing this list
    // would also drop the row just chosen there.
    if (current)
        clearCurrent(m_savedList);
    if (BeaconListItemWidget *row = rowOf<BeaconListItemWidget>(m_detectedList, previous))
        row->setButtonsVisible(false);
    if (BeaconListItemWidget *row = rowOf<BeaconListItemWidget>(m_detectedList, current))
        row->setButtonsVisible(true);
}

} // namespace Veltrane
