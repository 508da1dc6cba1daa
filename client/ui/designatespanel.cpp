/*
 * Lets the operator enter an azimuth and an elevation, or take them from a list of designates, and
 * sends them as absolute moves. Two flags, one for each axis, follow the status model's active
 * modes; they decide which boxes take input and whether Go is open. The values pass through the
 * form state, which is filled from the controller's status, from a chosen designate or by typing,
 * and Go reads them back from there. Status changes, list selection and clicks each arrive as
 * signals, so the flags must be brought up to date before the form state is refreshed.
 */
#include "ui/designatespanel.h"

#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/designatemodel.h"
#include "state/statusmodel.h"
#include "ui/panelgroupbox.h"
#include "widgets/commandreport.h"
#include "widgets/designateitemdelegate.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/listread.h"
#include "widgets/statusfields.h"

#include <QAbstractItemView>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScroller>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

namespace Veltrane {

namespace StatusProto = Norvastile::Proto::Status;

namespace {

QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("top"));
    return label;
}

// The box rounds to three decimals and clamps to its range: given 12.34567 it holds 12.346, and
// one ranging from -30 to 210 holds 210 when given 215. So the box alone is not an exact source
// for a position.
QDoubleSpinBox *angleBox(double min, double max)
{
    auto *box = new QDoubleSpinBox;
    box->setRange(min, max);
    box->setDecimals(3);
    box->setProperty("control", QStringLiteral("form"));
    box->setProperty("align", QStringLiteral("bottom"));
    return box;
}

} // namespace

// The AppData must not be null, as the body uses it unchecked. The parameter has been moved from
// by the time StatusFields is made, hence m_appData there, and m_state has to be declared before
// m_fields because it is passed to it.
DesignatesPanel::DesignatesPanel(QSharedPointer<AppData> appData, bool closeButton, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_closeButton(closeButton),
      m_az(angleBox(-720, 720)),
      m_el(angleBox(-30, 210)),
      m_list(new QListView),
      m_go(new QPushButton(QStringLiteral("Go"))),
      m_state(new FormState(&ErrorDialog::statusText, this)),
      m_fields(new StatusFields(m_appData, m_state, this))
{
    m_az->setObjectName(QStringLiteral("azimuth"));
    m_el->setObjectName(QStringLiteral("elevation"));
    m_go->setObjectName(QStringLiteral("go"));
    m_state->add(m_az);
    m_state->add(m_el);
    // Only an axis in Manual mode takes part; Go waits for the controller's
    // status.
    m_state->setRule([this](const QWidget *widget) {
        // With azimuth in Manual mode and elevation not, the rule admits Go and m_az but not m_el.
        // Any widget other than Go and m_az is answered with the elevation's flag, so a further
        // widget needs a case of its own.
        if (widget == m_go)
            return m_fields->allows(widget) && (m_manual[Az] || m_manual[El]);
        return widget == m_az ? m_manual[Az] : m_manual[El];
    });
    m_fields->add(m_az, [](const StatusProto::Status &s) { return s.axis(Az).positioncommand(); });
    m_fields->add(m_el, [](const StatusProto::Status &s) { return s.axis(El).positioncommand(); });
    m_fields->addCommand(m_go, {}, QStringLiteral("status"));

    QPushButton *go = m_go;
    go->setProperty("control", QStringLiteral("primary"));

    m_list->setProperty("control", QStringLiteral("designates"));
    if (const QSharedPointer<DesignateModel> model = m_appData->designateModel())
    {
        m_list->setModel(model.data());
        followListRead(m_list, model.data());
    }
    m_list->setItemDelegate(new DesignateItemDelegate(m_list));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Both scroll bars are hidden, so dragging by touch moves the list, and scrolling by pixel
    // lets it follow the finger instead of jumping by rows.
    QScroller::grabGesture(m_list->viewport(), QScroller::TouchGesture);

    QGroupBox *group = fillWithGroupBox(this, QStringLiteral("Designates"));
    auto *column = new QVBoxLayout(group);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    grid->addWidget(heading(QStringLiteral("El")), 0, 0, 1, 2);
    grid->addWidget(heading(QStringLiteral("Az")), 0, 2, 1, 2);
    grid->addWidget(m_el, 1, 0, 1, 2);
    grid->addWidget(m_az, 1, 2, 1, 2);
    grid->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    // Go ends at the middle of the four columns and Close begins there, so the two buttons sit
    // side by side under the fields.
    grid->addWidget(go, 3, 1, Qt::AlignRight);
    if (m_closeButton) {
        auto *close = new QPushButton(QStringLiteral("Close"));
        close->setProperty("control", QStringLiteral("primary"));
        connect(close, &QPushButton::clicked, this, &DesignatesPanel::closePanel);
        grid->addWidget(close, 3, 2, Qt::AlignLeft);
    }
    column->addLayout(grid);
    column->addWidget(m_list, 1);

    const QSharedPointer<StatusModel> status = m_appData->statusModel();
    if (status)
        connect(status.data(), &StatusModel::activeModeChanged, this, &DesignatesPanel::onActiveModeChanged);
    // The selection model exists only once a model has been set, so this must come after setModel,
    // and it is null when there is no designate model.
    if (m_list->selectionModel())
        connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &DesignatesPanel::designateChanged);
    // Clicking the row that is already current emits no currentChanged. This connection lets such
    // a click load the designate again, for instance after the operator typed over it.
    connect(m_list, &QListView::clicked, this, &DesignatesPanel::designateChanged);
    connect(go, &QPushButton::clicked, this, &DesignatesPanel::onGoClicked);

    // After the fields' own note on it.
    if (status)
        connect(status.data(), &StatusModel::controllerStatusChanged, this, &DesignatesPanel::showGoNote);
    // The signal tells only of later changes, so the present modes are fed in by hand. Without a
    // status model AOM_Invalid leaves both flags false.
    onActiveModeChanged(Az, status ? status->status().axis(Az).modeactive() : AOM_Invalid);
    onActiveModeChanged(El, status ? status->status().axis(El).modeactive() : AOM_Invalid);
}

DesignatesPanel::~DesignatesPanel() = default;

void DesignatesPanel::onActiveModeChanged(Axis axis, AxisOpMode mode)
{
    const bool manual = mode == AOM_Manual && m_appData->statusModel();
    // The flags have room for two axes, so any other axis must not reach the array. Both flags are
    // settled before the calls below, which read them.
    if (axis == Az)
        m_manual[Az] = manual;
    else if (axis == El)
        m_manual[El] = manual;
    showGoNote();
    m_state->update();
}

// Why Go is closed while the status is known (the fields say why before).
void DesignatesPanel::showGoNote()
{
    if (!m_fields->allows(m_go))
        return;
    // Once either axis is in Manual mode the earlier note is replaced by an empty one.
    m_state->setNote(m_go, !m_manual[Az] && !m_manual[El] ? QStringLiteral("Neither axis is in Manual mode.")
                                                          : QString());
}

void DesignatesPanel::designateChanged(const QModelIndex &)
{
    // Two signals with different meanings for their argument lead here, so the list itself is
    // asked. Its current index is invalid while no row is current, and the fields then keep their
    // values.
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const QAbstractItemModel *model = current.model();
    // Kept as the designate has them, also where the field rounds or clamps.
    // A field of an axis in Manual mode takes it while the status is known,
    // also after a designate that had no position for it.
    if (!m_fields->allows(m_go))
        return;
    // Each axis is judged alone: with only azimuth in Manual mode, a chosen designate fills m_az
    // and leaves the elevation as it was.
    if (m_manual[Az])
        m_state->load(m_az, model->index(current.row(), DesignateModel::AzimuthColumn).data(Qt::DisplayRole).toDouble());
    if (m_manual[El])
        m_state->load(m_el, model->index(current.row(), DesignateModel::ElevationColumn).data(Qt::DisplayRole).toDouble());
}

void DesignatesPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done on each showing and not just at construction, so a panel that was hidden for a while
    // asks for its values again.
    m_fields->load();
}

void DesignatesPanel::onGoClicked()
{
    // Everything is checked again at the click, because the service or the status may have gone
    // since the button was last refreshed.
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    if (!model || !motion || !m_fields->allows(m_go))
        return;
    // A refused move is reported. A field without a position (none in the
    // status, and none typed) sends none.
    CommandReport report(m_appData, QStringLiteral("move to the position"), this);
    // Read from the form state and not from the boxes, which may hold a rounded or clamped number.
    const std::optional<double> az = m_state->value(m_az);
    const std::optional<double> el = m_state->value(m_el);
    // The mode comes from the status at this moment, not from the flags. Testing az asks whether
    // there is a value, so a position of 0 is still sent. The axes are independent: a refused
    // azimuth move does not hold back the elevation.
    if (model->status().axis(Az).modeactive() == AOM_Manual && az)
        report.add(QStringLiteral("Azimuth -"), motion->movePositionAbsolute(Az, *az, 0, 0, 0));
    if (model->status().axis(El).modeactive() == AOM_Manual && el)
        report.add(QStringLiteral("Elevation -"), motion->movePositionAbsolute(El, *el, 0, 0, 0));
    report.finish();
}

} // namespace Veltrane
