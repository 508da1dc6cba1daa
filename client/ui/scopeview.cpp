/*
 * Draws the scope's traces on a black plot beside the controls for channel, time range, trace
 * appearance and start/stop. Row 0 of the shared ScopeModel holds the state: a mapper ties the
 * enable, scale and offset editors to its columns, and the other controls are filled from it by
 * slots. Samples do not pass through these slots; the graphs hold the model's trace data and a
 * timer redraws them. Channel picks and start/stop go out as commands whose outcome is reported,
 * while the time range is just written to the model. Trace colours live in QSettings instead. The
 * constructor's order matters: editors are filled first and connected for writing afterwards.
 */
#include "ui/scopeview.h"

#include "math/angles.h"
#include "services/scopeclientservice.h"
#include "state/appdata.h"
#include "state/scopemodel.h"
#include "state/modelsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/commandreport.h"
#include "widgets/deliberatechoice.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace Veltrane {

namespace {

constexpr int TraceCount = ScopeModel::TraceCount;

struct Trace
{
    const char *title;
    QColor color;
};

// A trace's position here is its identity everywhere: it is the graph index, the offset added to
// the model's enable, scale and offset columns, and the number in the colour's settings key.
// Reordering entries would therefore attach titles and stored colours to other data.
const Trace Traces[TraceCount] = {
    {"Strobe 1", QColor(255, 0, 255)}, {"Strobe 2", QColor(245, 182, 66)}, {"AM", QColor(0, 255, 0)},
    {"AGC", QColor(0, 0, 255)},        {"DQM", QColor(255, 0, 0)},
};

struct TimeRange
{
    const char *text;
    QVariant span;
};

// AUTO carries 0, which onPlotTimeout() takes as "use the model's maximum time". The other values
// are seconds. They are matched against the model's span by exact equality, so a span that is not
// in this table leaves the selection as it was.
const TimeRange TimeRanges[] = {
    {"AUTO", 0},         {" 10 ms", 0.01},    {"  5 ms", 0.005},   {"  2 ms", 0.002},   {"  1 ms", 0.001},
    {"500 us", 0.0005},  {"200 us", 0.0002},  {"100 us", 0.0001},  {" 50 us", 0.00005},
};

// The shortest time range the plot shows, in seconds.
constexpr double MinimumSpan = 5e-5;

// The key is relative: the constructor and onColorChanged() must both open the "Client" group
// first, or a saved colour would not be found again.
QString colorKey(int trace)
{
    return QStringLiteral("scope/trace/%1/color").arg(trace);
}

// The trace's stored colour; a stored value that is no colour gives an
// invalid one.
QColor storedColor(QSettings &settings, int trace)
{
    // The table's colour stands in only when the key is missing.
    return settings.value(colorKey(trace), Traces[trace].color).value<QColor>();
}

QLabel *formLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    return label;
}

// Returns the editor with its own type, so that a new widget can be created, marked and assigned
// in one expression.
template <class W>
W *formEditor(W *editor)
{
    editor->setProperty("control", QStringLiteral("form"));
    editor->setProperty("align", QStringLiteral("right"));
    return editor;
}

QDoubleSpinBox *traceSpinBox(double value)
{
    auto *box = formEditor(new QDoubleSpinBox);
    // The range comes before the value because a spin box clamps to its current range, and the
    // default one starts at 0.
    box->setRange(-100, 100);
    box->setSingleStep(0.1);
    box->setValue(value);
    return box;
}

QPushButton *primaryButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setProperty("style", QStringLiteral("primary"));
    return button;
}

// Selects the item whose data the test accepts, if there is one, without
// the combo box's signals: a value the model reports is not sent back.
template <class Match>
void selectQuietly(QComboBox *box, Match matches)
{
    // The blocker lasts until the function returns, so the early return in the loop also restores
    // the signals.
    const QSignalBlocker blocker(box);
    for (int i = 0; i < box->count(); ++i) {
        if (matches(box->itemData(i))) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace

class ScopeViewPrivate
{
public:
    // Reads from the model's single used row. An invalid QVariant means there is no value, which
    // callers must tell apart from false or 0 where that matters, as onRunningChanged() does.
    QVariant cell(int column) const
    {
        return model ? model->data(model->index(0, column)) : QVariant();
    }

    QSharedPointer<AppData> appData;
    QSharedPointer<ScopeModel> model;
    QTimer timer;
    // These pointers do not own their widgets; Qt's parent-child tree deletes them with the view.
    QCustomPlot *plot = nullptr;
    QDataWidgetMapper *mapper = nullptr;
    std::array<QCheckBox *, TraceCount> enables{};
    std::array<QDoubleSpinBox *, TraceCount> scales{};
    std::array<QDoubleSpinBox *, TraceCount> offsets{};
    std::array<ColorButton *, TraceCount> colors{};
    QComboBox *channel = nullptr;
    QComboBox *timeRange = nullptr;
    // What the channel selector shows of the controller's reads.
    FormState *state = nullptr;
    QPushButton *start = nullptr;
    QPushButton *stop = nullptr;
};

ScopeView::ScopeView(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), d_ptr(new ScopeViewPrivate)
{
    Q_D(ScopeView);
    d->appData = std::move(appData);
    d->model = d->appData ? d->appData->scopeModel() : nullptr;

    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    const QVariant span = d->cell(ScopeModel::TimeSpanColumn);

    // The connected slots use widgets that are created further down, so nothing before that point
    // may change the model.
    if (d->model) {
        connect(d->model.data(), &QAbstractItemModel::dataChanged, this, &ScopeView::onDataChanged);
        connect(d->model.data(), &ScopeModel::onChannelsChanged, this, &ScopeView::onChannelsChanged);
    }

    d->mapper = new QDataWidgetMapper(this);
    d->mapper->setModel(d->model.data());
    // With manual submission the editors write nothing by themselves; values reach the model only
    // through the submit connections made near the end.
    d->mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    d->mapper->setCurrentIndex(0);

    auto *controls = new QVBoxLayout;

    auto *general = new QGroupBox(QStringLiteral("General"));
    auto *generalGrid = new QGridLayout(general);
    d->channel = formEditor(new QComboBox);
    d->timeRange = formEditor(new QComboBox);
    generalGrid->addWidget(formLabel(QStringLiteral("Channel:")), 0, 0);
    generalGrid->addWidget(d->channel, 0, 1);
    generalGrid->addWidget(formLabel(QStringLiteral("Time Range:")), 1, 0);
    generalGrid->addWidget(d->timeRange, 1, 1);
    // The channel is the controller's: only a pick in the open list changes it.
    DeliberateChoice::guard(d->channel);
    d->state = new FormState(&ErrorDialog::statusText, this);
    d->state->add(d->channel);
    // The activated signal comes only from a user's choice, unlike currentIndexChanged, which
    // would also turn programmatic selections into commands.
    connect(d->channel, qOverload<int>(&QComboBox::activated), this, &ScopeView::onChannelChanged);
    for (const TimeRange &range : TimeRanges)
        d->timeRange->addItem(QString::fromLatin1(range.text), range.span);
    // Connected after the items are added, because the first item added to an empty box becomes
    // current and would overwrite the model's span with AUTO.
    connect(d->timeRange, qOverload<int>(&QComboBox::currentIndexChanged), this, &ScopeView::onTimeSpanChanged);
    if (span.isValid())
        selectQuietly(d->timeRange, [&](const QVariant &data) { return data.toDouble() == span.toDouble(); });
    controls->addWidget(general);

    for (int i = 0; i < TraceCount; ++i) {
        auto *box = new QGroupBox(QString::fromLatin1(Traces[i].title));
        auto *row = new QHBoxLayout(box);
        d->enables[i] = new QCheckBox;
        d->enables[i]->setChecked(true);
        d->colors[i] = new ColorButton(storedColor(settings, i));
        d->scales[i] = traceSpinBox(1);
        d->offsets[i] = traceSpinBox(0);
        row->addWidget(d->enables[i]);
        row->addWidget(d->colors[i]);
        row->addWidget(formLabel(QStringLiteral("Scale")));
        row->addWidget(d->scales[i]);
        row->addWidget(formLabel(QStringLiteral("Offset")));
        row->addWidget(d->offsets[i]);
        d->mapper->addMapping(d->enables[i], ScopeModel::EnableColumn + i);
        d->mapper->addMapping(d->scales[i], ScopeModel::ScaleColumn + i);
        d->mapper->addMapping(d->offsets[i], ScopeModel::OffsetColumn + i);
        connect(d->colors[i], &ColorButton::colorChanged, this, &ScopeView::onColorChanged);
        controls->addWidget(box);
    }
    controls->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    d->start = primaryButton(QStringLiteral("Start"));
    d->stop = primaryButton(QStringLiteral("Stop"));
    d->stop->setEnabled(false);
    buttons->addWidget(d->start);
    buttons->addWidget(d->stop);
    connect(d->start, &QPushButton::clicked, this, &ScopeView::onStartClicked);
    connect(d->stop, &QPushButton::clicked, this, &ScopeView::onStopClicked);
    controls->addLayout(buttons);

    d->plot = new QCustomPlot;
    d->plot->setBackground(QBrush(Qt::black));
    // Replots schedule a repaint rather than painting at once.
    d->plot->setPlottingHint(QCP::phImmediateRefresh, false);
    for (int i = 0; i < TraceCount; ++i) {
        QCPGraph *graph = d->plot->addGraph();
        graph->setPen(QPen(storedColor(settings, i)));
        // The graph shares this data container rather than copying it, so new samples show at the
        // next replot without another setData call.
        if (d->model)
            graph->setData(d->model->traceData(i));
    }
    // Passing false leaves the top and right axes unlinked: later range changes on the bottom and
    // left axes do not carry over to them.
    d->plot->axisRect()->setupFullAxesBox(false);
    d->plot->xAxis->setLabel(QStringLiteral("X"));
    d->plot->xAxis->setRange(0, 1);
    d->plot->yAxis->setLabel(QStringLiteral("Y"));
    d->plot->yAxis->setRange(-5, 5);
    // The axis pens and labels are black by default and would vanish against the background.
    for (QCPAxis *axis : {d->plot->yAxis, d->plot->yAxis2, d->plot->xAxis, d->plot->xAxis2}) {
        axis->setBasePen(QPen(Qt::white));
        axis->setTickPen(QPen(Qt::white));
        axis->setSubTickPen(QPen(Qt::white));
        axis->setTickLabelColor(Qt::white);
        axis->setLabelColor(Qt::white); // "X" and "Y" readable on the black plot
    }

    // The plot, the group boxes and the buttons get the view as their parent here, when their
    // layouts join its top-level layout.
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(d->plot, 1);
    layout->addLayout(controls, 0);

    d->mapper->toFirst();
    // Only now do the editors write back: while the mapper fills them one by
    // one, a write would put the defaults of the boxes not yet filled into
    // the shared model.
    for (int i = 0; i < TraceCount; ++i) {
        // The clicked signal is used because it stays silent when the mapper sets the box. Each
        // submit writes all mapped editors, not just the one that changed.
        connect(d->enables[i], &QCheckBox::clicked, d->mapper, &QDataWidgetMapper::submit);
        connect(d->scales[i], qOverload<double>(&QDoubleSpinBox::valueChanged), d->mapper,
                &QDataWidgetMapper::submit);
        connect(d->offsets[i], qOverload<double>(&QDoubleSpinBox::valueChanged), d->mapper,
                &QDataWidgetMapper::submit);
    }
    // A trace disabled in another view stays hidden here.
    for (int i = 0; i < TraceCount; ++i) {
        const QVariant enabled = d->cell(ScopeModel::EnableColumn + i);
        if (enabled.isValid())
            d->plot->graph(i)->setVisible(enabled.toBool());
    }
    // Called directly because the model signals only changes, and the state it already holds has
    // to be shown too. This also replaces the provisional disabling of Stop above.
    onRunningChanged();
    onChannelsChanged();

    connect(&d->timer, &QTimer::timeout, this, &ScopeView::onPlotTimeout);
    d->timer.start(30);
}

ScopeView::~ScopeView() = default;

void ScopeView::onPlotTimeout()
{
    Q_D(ScopeView);
    // The timer keeps running while the view is hidden, so drawing resumes at the next tick once
    // it is shown.
    if (!isVisible())
        return;
    double span = d->cell(ScopeModel::TimeSpanColumn).toDouble();
    const double max = d->cell(ScopeModel::TimeMaxColumn).toDouble();
    // Written as a negation so that NaN also falls back to the maximum. With AUTO (0) and a
    // maximum of 0.004, the axis runs from 0 to 0.004.
    if (!(span > 0))
        span = max;
    d->plot->xAxis->setRange(0, clamp(MinimumSpan, max, span));
    d->plot->replot(QCustomPlot::rpRefreshHint);
}

void ScopeView::onDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles)
{
    Q_D(ScopeView);
    // Only the first column of the reported range is examined, so a change is handled here when
    // its range starts at that column. Scale and offset need no branch, since the mapper follows
    // the model itself.
    Q_UNUSED(bottomRight)
    Q_UNUSED(roles)
    if (!d->model)
        return;
    const int column = topLeft.column();
    const QVariant value = d->model->data(topLeft);
    if (column == ScopeModel::ChannelColumn) {
        showChannel();
    } else if (column == ScopeModel::TimeSpanColumn) {
        const double span = value.toDouble();
        // Selecting quietly keeps the model's own value from being written back through
        // onTimeSpanChanged().
        selectQuietly(d->timeRange, [span](const QVariant &data) { return data.toDouble() == span; });
    } else if (column >= ScopeModel::EnableColumn && column < ScopeModel::EnableColumn + TraceCount) {
        // The offset from the first enable column is the graph index: EnableColumn + 2 controls
        // graph 2, "AM".
        const int graph = column - ScopeModel::EnableColumn;
        if (graph < d->plot->graphCount())
            d->plot->graph(graph)->setVisible(value.toBool());
    } else if (column == ScopeModel::RunningColumn) {
        onRunningChanged();
    }
}

void ScopeView::onChannelsChanged()
{
    Q_D(ScopeView);
    if (!d->model)
        return;
    const QVector<QString> names = d->model->channels();
    {
        // A refill is no operator's pick: it must not reach the controller.
        const QSignalBlocker blocker(d->channel);
        d->channel->clear();
        // A channel's id is its position in the list and is stored as item data, which
        // onChannelChanged() later sends.
        for (int id = 0; id < names.size(); ++id)
            d->channel->addItem(names.at(id), id);
    }
    // The refill has made the first item current, whatever channel is active, so the real one must
    // be put back.
    showChannel();
}

// The controller's active channel; none, and the selector disabled with the
// reason, while it could not be read.
void ScopeView::showChannel()
{
    Q_D(ScopeView);
    if (!d->model)
        return;
    // A status that tests true is a failed read, so this branch records the reason instead of
    // loading a channel.
    if (const Core::Status read = d->model->channelRead())
        d->state->record(d->channel, read);
    else
        d->state->load(d->channel, d->cell(ScopeModel::ChannelColumn));
}

// The buttons change when the model reports the new running state; a
// refusal leaves them and is reported.
void ScopeView::onStartClicked()
{
    Q_D(ScopeView);
    // Without the service the click does nothing and no report is made.
    if (const auto scope = findService<ScopeClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("start the scope"), this);
        report.add(QStringLiteral("Start -"), scope->StartScope());
        report.finish();
    }
}

void ScopeView::onStopClicked()
{
    Q_D(ScopeView);
    if (const auto scope = findService<ScopeClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("stop the scope"), this);
        report.add(QStringLiteral("Stop -"), scope->StopScope());
        report.finish();
    }
}

void ScopeView::onRunningChanged()
{
    Q_D(ScopeView);
    // Unknown (not read): both, so that the operator can do either. The one
    // closed says why.
    const QVariant running = d->cell(ScopeModel::RunningColumn);
    // An invalid value enables both buttons; true enables only Stop, and false only Start.
    const bool startable = !running.isValid() || !running.toBool();
    const bool stoppable = !running.isValid() || running.toBool();
    d->start->setEnabled(startable);
    d->start->setToolTip(startable ? QString() : QStringLiteral("The scope is running."));
    d->stop->setEnabled(stoppable);
    d->stop->setToolTip(stoppable ? QString() : QStringLiteral("The scope is not running."));
}

// The selector shows the controller's channel again when it refuses the
// pick, and the refusal is reported.
void ScopeView::onChannelChanged()
{
    Q_D(ScopeView);
    bool ok = false;
    // With nothing selected the data is invalid, the conversion fails and no command is sent.
    const int channel = d->channel->currentData().toInt(&ok);
    if (!d->model || !ok || !findService<ScopeClientService>(d->appData.data()))
        return;
    CommandReport report(d->appData, QStringLiteral("set the scope channel"), this);
    report.add(QStringLiteral("Channel -"), d->model->setActiveChannel(channel), [d] { d->state->revert(d->channel); });
    report.finish();
}

// Only the model is changed here; onPlotTimeout() reads the span back at its next tick. Picking 1
// ms stores 0.001, which becomes the axis length if the maximum time allows it.
void ScopeView::onTimeSpanChanged()
{
    Q_D(ScopeView);
    if (d->model)
        d->model->setData(d->model->index(0, ScopeModel::TimeSpanColumn), d->timeRange->currentData(),
                          Qt::EditRole);
}

void ScopeView::onColorChanged(QColor color)
{
    Q_D(ScopeView);
    int trace = -1;
    for (int i = 0; i < TraceCount; ++i) {
        // One slot serves all the colour buttons, so the trace is found by comparing the sender. A
        // direct call has no matching sender and ends at the check below.
        if (sender() == d->colors[i])
            trace = i;
    }
    if (trace < 0)
        return;
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    settings.setValue(colorKey(trace), color);
    // No replot is requested; the new pen shows at the next timer tick.
    d->plot->graph(trace)->setPen(QPen(color));
}

} // namespace Veltrane
