/*
 * Builds two kinds of list row that show a controller and offer buttons acting on it. Both
 * constructors make their labels and buttons with the local helpers and place them in the grid
 * from formGrid(). A setter stores a copy of the entry or beacon and rewrites the labels from it.
 * The buttons start hidden until setButtonsVisible() shows them, and a click goes through a
 * private slot that emits a signal with data from the stored copy, not from the label texts.
 */
#include "widgets/serverlistrows.h"

#include "widgets/iconfont.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>

namespace Veltrane {

namespace {

constexpr int GlyphPixelSize = 18;

// Hidden until the row is selected, without the row changing its size.
void hideKeepingSpace(QWidget *button)
{
    // sizePolicy() returns a copy, so the flag takes effect only once the policy is set back on
    // the button.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    // An explicit hide: showing the row later does not bring the button up with it, and
    // isHidden(), which the click slots test, is true from here on.
    button->setVisible(false);
}

// A caption ("Name:") in the left column.
QLabel *caption(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Dynamic properties are what a style sheet's attribute selectors can match, so these strings
    // must agree with the ones used there.
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    // The grid has no spacing: the caption keeps its value at a distance.
    label->setContentsMargins(0, 0, 8, 0);
    return label;
}

// A value beside its caption. Names and ids come from controllers: plain text.
QLabel *value(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("right"));
    // By default a label guesses its format and would render text that looks like markup; with
    // this, tags in a name show as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *connectButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Connect"), parent);
    button->setObjectName(QStringLiteral("connectButton"));
    button->setProperty("style", QStringLiteral("primary"));
    hideKeepingSpace(button);
    return button;
}

QToolButton *glyphButton(const QString &objectName, IconFont::Glyph glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setFont(IconFont::font(GlyphPixelSize));
    // The glyph is set as the button's text, so it depends on the font set just before; there is
    // no icon involved.
    button->setText(IconFont::text(glyph));
    button->setAutoRaise(true);
    hideKeepingSpace(button);
    return button;
}

// The form's grid: captions in column 0, values stretching in column 1 and
// the Connect button down column 3.
QGridLayout *formGrid(QWidget *form, QPushButton *connect, int rows)
{
    auto *grid = new QGridLayout(form);
    // The same whether the row is a window of its own or in a list.
    grid->setContentsMargins(9, 6, 9, 6);
    grid->setHorizontalSpacing(0);
    grid->setColumnStretch(1, 1);
    // Reaches over all the form's rows, 3 for both callers. Column 2 holds no widget of its own.
    grid->addWidget(connect, 0, 3, rows, 1);
    return grid;
}

} // namespace

ServerListItemWidget::ServerListItemWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Veltrane__ServerListItemWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(430, 89);

    m_name = value(QStringLiteral("labelName"), this);
    m_address = value(QStringLiteral("labelAddress"), this);
    m_edit = glyphButton(QStringLiteral("editButton"), IconFont::PenSquare, this);
    m_delete = glyphButton(QStringLiteral("deleteButton"), IconFont::MinusSquare, this);
    m_edit->setToolTip(QStringLiteral("Edit"));
    m_delete->setToolTip(QStringLiteral("Delete"));
    m_connect = connectButton(this);

    // Made without a parent: addLayout() below hands it to the grid, which then owns it. The
    // buttons themselves are already children of the row.
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(m_edit);
    tools->addWidget(m_delete);
    // Takes up the free width, which keeps the two buttons together at the left.
    tools->addStretch(1);

    QGridLayout *grid = formGrid(this, m_connect, 3);
    grid->addWidget(caption(QStringLiteral("labelNameStatic"), QStringLiteral("Name:"), this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(caption(QStringLiteral("labelAddressStatic"), QStringLiteral("URI:"), this), 1, 0);
    grid->addWidget(m_address, 1, 1);
    // Covers columns 0 to 2 and so ends before the Connect button in column 3.
    grid->addLayout(tools, 2, 0, 1, 3);

    connect(m_connect, &QPushButton::clicked, this, &ServerListItemWidget::onConnectClicked);
    connect(m_edit, &QToolButton::clicked, this, &ServerListItemWidget::onEditClicked);
    connect(m_delete, &QToolButton::clicked, this, &ServerListItemWidget::onDeleteClicked);
}

ServerListItemWidget::~ServerListItemWidget() = default;

void ServerListItemWidget::setServerEntry(const ServerEntry &entry)
{
    // An equal entry leaves both the stored copy and the labels untouched.
    if (entry == m_entry)
        return;
    m_entry = entry;
    m_address->setText(entry.toString());
    m_name->setText(entry.name());
}

void ServerListItemWidget::setButtonsVisible(bool visible)
{
    m_connect->setVisible(visible);
    m_edit->setVisible(visible);
    m_delete->setVisible(visible);
}

void ServerListItemWidget::onConnectClicked()
{
    // isHidden() looks at the button's own flag, whereas isVisible() would also be false while the
    // row or its window is not shown. A click() made from code on a hidden button therefore ends
    // here.
    if (!m_connect->isHidden())
        emit connectRequested(m_entry.toString());
}

void ServerListItemWidget::onEditClicked()
{
    if (!m_edit->isHidden())
        emit editClicked(m_entry);
}

void ServerListItemWidget::onDeleteClicked()
{
    if (!m_delete->isHidden())
        emit deleteClicked(m_entry);
}

BeaconListItemWidget::BeaconListItemWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Veltrane__BeaconListItemWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(430, 79);

    m_name = value(QStringLiteral("labelName"), this);
    m_hardwareId = value(QStringLiteral("labelHwid"), this);
    m_address = value(QStringLiteral("labelAddress"), this);
    m_connect = connectButton(this);

    QGridLayout *grid = formGrid(this, m_connect, 3);
    grid->addWidget(caption(QStringLiteral("labelNameStatic"), QStringLiteral("Name:"), this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(caption(QStringLiteral("labelHwidStatic"), QStringLiteral("Hardware ID:"), this), 1, 0);
    grid->addWidget(m_hardwareId, 1, 1);
    grid->addWidget(caption(QStringLiteral("labelAddressStatic"), QStringLiteral("URI:"), this), 2, 0);
    grid->addWidget(m_address, 2, 1);

    connect(m_connect, &QPushButton::clicked, this, &BeaconListItemWidget::onConnectClicked);
}

BeaconListItemWidget::~BeaconListItemWidget() = default;

void BeaconListItemWidget::setBeacon(const Beacon &beacon)
{
    // The stored copy is not replaced either, so beacon() goes on returning the earlier object,
    // with the time that one was heard.
    if (beacon == m_beacon)
        return;
    m_beacon = beacon;
    m_address->setText(beacon.toString());
    m_name->setText(beacon.name());
    m_hardwareId->setText(beacon.hardwareId());
}

void BeaconListItemWidget::setButtonsVisible(bool visible)
{
    m_connect->setVisible(visible);
}

void BeaconListItemWidget::onConnectClicked()
{
    if (!m_connect->isHidden())
        emit connectRequested(m_beacon.toString());
}

} // namespace Veltrane
