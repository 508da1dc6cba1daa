/*
 * Shows the controller's discrete inputs and outputs as two grids of check boxes and sends a click
 * on an output as a command. Each start of the streams reads both lists anew and rebuilds the
 * lamps; until the stop, change events find their lamp by id and set it. Input lamps are plain
 * displays, while output lamps also go through a FormState, which remembers the last reading so
 * that a refused command can be undone on screen. The service's signals are connected through a
 * gate that is open only between start and stop.
 */
#include "ui/discreteview.h"

#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSignalBlocker>
#include <QVariant>

namespace Veltrane {

namespace System = Norvastile::Proto::System;

namespace {

// Rows filled in a grid column before the next column begins.
constexpr int LampsPerColumn = 8;

} // namespace

class DiscreteViewPrivate
{
public:
    QCheckBox *addLamp(QGridLayout *grid, int position, const std::string &name, int id, bool state);
    void clear();

    QSharedPointer<AppData> appData;
    QGroupBox *inputGroup = nullptr;
    QGroupBox *outputGroup = nullptr;
    QGridLayout *inputs = nullptr;
    QGridLayout *outputs = nullptr;
    // Every lamp made, so that a list naming an id twice leaves none behind
    // when the lamps are rebuilt; the maps hold the later lamp of an id.
    QList<QCheckBox *> lamps;
    // Keyed by the controller's id, not by the place in the list, because change events carry only
    // the id.
    QMap<int, QCheckBox *> inputLamps;
    QMap<int, QCheckBox *> outputLamps;
    // What the output lamps last read.
    FormState *state = nullptr;
    // Holds the connections to the system service for one run of the streams.
    StreamGate events;
};

// Makes a lamp without a parent; adding it to the grid hands it to the group box the grid is
// installed on. Entering it in a map is left to the caller, which knows whether it is an input or
// an output.
QCheckBox *DiscreteViewPrivate::addLamp(QGridLayout *grid, int position, const std::string &name, int id,
                                        bool state)
{
    auto *lamp = new QCheckBox(QString::fromStdString(name));
    // The id travels on the widget, so that the one onOutputClicked slot can tell from sender()
    // which output was meant.
    lamp->setProperty("id", id);
    lamp->setProperty("style", QStringLiteral("indicator"));
    lamp->setProperty("type", QStringLiteral("pass"));
    lamp->setChecked(state);
    // Fills downwards first: position 10 goes to row 10 % 8 = 2 in column 10 / 8 = 1.
    grid->addWidget(lamp, position % LampsPerColumn, position / LampsPerColumn);
    lamps << lamp;
    return lamp;
}

void DiscreteViewPrivate::clear()
{
    // The maps go first, so that no lookup can return a lamp that is already deleted.
    inputLamps.clear();
    outputLamps.clear();
    qDeleteAll(lamps);
    lamps.clear();
}

DiscreteView::DiscreteView(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), d_ptr(new DiscreteViewPrivate)
{
    Q_D(DiscreteView);
    d->appData = std::move(appData);
    d->state = new FormState(&ErrorDialog::statusText, this);

    // The outputs below the inputs, in a scroll area: a controller's dozens
    // of named lamps are wider than a screen side by side, and a narrow host
    // scrolls rather than squeezes them.
    auto *content = new QWidget;
    auto *inputs = new QGroupBox(QStringLiteral("Discrete Inputs"), content);
    auto *outputs = new QGroupBox(QStringLiteral("Discrete Outputs"), content);
    d->inputGroup = inputs;
    d->outputGroup = outputs;
    d->inputs = new QGridLayout(inputs);
    d->outputs = new QGridLayout(outputs);
    auto *column = new QVBoxLayout(content);
    column->addWidget(inputs, 0, Qt::AlignLeft);
    column->addWidget(outputs, 0, Qt::AlignLeft);
    column->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Without AppData the view stays as two empty groups, since nothing is connected that could
    // fill them.
    if (!d->appData)
        return;
    if (const QSharedPointer<ClientChannel> channel = d->appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &DiscreteView::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, &DiscreteView::onStreamsStopped);
        // A view made while the channel is already connected fills itself at once instead of
        // waiting for the next start signal.
        if (channel->isConnected())
            onStreamsStarted();
    }
}

// Defined here, where the private class is complete, because QScopedPointer needs the full type to
// delete it.
DiscreteView::~DiscreteView() = default;

void DiscreteView::onStreamsStarted()
{
    Q_D(DiscreteView);
    // Cleared before the service is looked up: a start that follows another without a stop does
    // not double the lamps, and without a service the view ends up empty.
    d->clear();
    const auto system = findService<SystemClientService>(d->appData.data());
    if (!system)
        return;
    d->events.open();
    d->events.connect(system.data(), &SystemClientService::discreteInputChanged, this,
                      &DiscreteView::onDiscreteInputChanged);
    d->events.connect(system.data(), &SystemClientService::discreteOutputChanged, this,
                      &DiscreteView::onDiscreteOutputChanged);

    // Whatever the lists hold is shown; a list whose read failed is disabled
    // and says why.
    QList<System::DiscreteInput> inputs;
    const Core::Status inputsRead = system->getAllDiscreteInputs(inputs);
    for (int i = 0; i < inputs.size(); ++i) {
        const System::DiscreteInput &input = inputs.at(i);
        QCheckBox *lamp = d->addLamp(d->inputs, i, input.name(), input.id(), input.state());
        lamp->setEnabled(false);
        d->inputLamps.insert(input.id(), lamp);
    }

    QList<System::DiscreteOutput> outputs;
    const Core::Status outputsRead = system->getAllDiscreteOutputs(outputs);
    for (int i = 0; i < outputs.size(); ++i) {
        const System::DiscreteOutput &output = outputs.at(i);
        QCheckBox *lamp = d->addLamp(d->outputs, i, output.name(), output.id(), output.state());
        d->state->load(lamp, output.state());
        // Connected to clicked, not toggled: setting the check mark from a change event emits no
        // clicked, so a reported state is not sent back as a command.
        connect(lamp, &QCheckBox::clicked, this, &DiscreteView::onOutputClicked);
        d->outputLamps.insert(output.id(), lamp);
    }
    d->state->record(d->inputGroup, inputsRead);
    d->state->record(d->outputGroup, outputsRead);
}

void DiscreteView::onStreamsStopped()
{
    Q_D(DiscreteView);
    // Closed before the lamps are deleted, so that change events are cut off first.
    d->events.close();
    d->clear();
}

void DiscreteView::onOutputClicked(bool checked)
{
    Q_D(DiscreteView);
    // Called other than through a signal, sender() is null; the invalid variant then fails the
    // conversion and nothing is sent.
    const QVariant property = sender() ? sender()->property("id") : QVariant();
    bool isNumber = false;
    const uint id = property.toUInt(&isNumber);
    if (!isNumber)
        return;
    // The lamp keeps the click's state until the controller reports the
    // output; a refusal puts it back as last read and is reported.
    const auto system = findService<SystemClientService>(d->appData.data());
    if (!system)
        return;
    // The lamp may be deleted before the refusal callback runs; the QPointer is then null and the
    // revert is skipped.
    const QPointer<QCheckBox> lamp = qobject_cast<QCheckBox *>(sender());
    const QString name = lamp ? lamp->text() : QString::number(id);
    CommandReport report(d->appData,
                         checked ? QStringLiteral("switch %1 on").arg(name) : QStringLiteral("switch %1 off").arg(name),
                         this);
    report.add(QStringLiteral("Output -"), system->setDiscreteOutput(static_cast<System::DiscreteOutputId>(id), checked),
               [d, lamp] {
                   if (lamp)
                       d->state->revert(lamp);
               });
    report.finish();
}

void DiscreteView::onDiscreteInputChanged(System::DiscreteInputId id, bool state)
{
    Q_D(DiscreteView);
    // An id without a lamp gives null, and the change is dropped.
    if (QCheckBox *lamp = d->inputLamps.value(id))
        lamp->setChecked(state);
}

void DiscreteView::onDiscreteOutputChanged(System::DiscreteOutputId id, bool state)
{
    Q_D(DiscreteView);
    // Unlike an input, an output goes through the form state, so that a later refusal reverts to
    // this value and not to an older one.
    if (QCheckBox *lamp = d->outputLamps.value(id))
        d->state->load(lamp, state);
}

} // namespace Veltrane
