#include "ui/slavepanel.h"

#include "services/slaveclientservice.h"
#include "state/appdata.h"
#include "state/slavemodel.h"
#include "ui/panelgroupbox.h"
#include "widgets/commandreport.h"
#include "widgets/deliberatechoice.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVariant>

namespace Veltrane {

SlavePanel::SlavePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_sources(new QComboBox),
      m_state(new FormState(&ErrorDialog::statusText, this))
{
    auto *label = new QLabel(QStringLiteral("Slave Source:"));
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    m_sources->setProperty("control", QStringLiteral("form"));
    m_sources->setProperty("align", QStringLiteral("right"));

    auto *grid = new QGridLayout(fillWithGroupBox(this, QStringLiteral("Slave")));
    grid->setHorizontalSpacing(0);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_sources, 0, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 1, 2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);

    if (const QSharedPointer<SlaveModel> model = m_appData->slaveModel()) {
        m_sources->setModel(model.data());
        m_sources->setModelColumn(SlaveModel::NameColumn);
        m_state->add(m_sources);
        showActiveSource();
        connect(model.data(), &SlaveModel::activeSourceChanged, this,
                &SlavePanel::onActiveSourceChanged);
        // A row inserted or deleted moves the active source's row, and a
        // deleted active source leaves the selector on another one.
        for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model.data(), changed, this, &SlavePanel::showActiveSource);
        connect(model.data(), &QAbstractItemModel::modelReset, this, &SlavePanel::showActiveSource);
    }
    // Only the operator's pick in the open list: the selector also moves
    // when the model reloads, gains a source or follows the controller, and
    // none of those is a command; nor is a key or wheel step over the closed
    // box, each of which would point the pedestal at the source passed over.
    DeliberateChoice::guard(m_sources);
    connect(m_sources, QOverload<int>::of(&QComboBox::activated), this,
            &SlavePanel::setActiveSource);
}

SlavePanel::~SlavePanel() = default;

// The row is the model's own by id; the selector loads the id.
void SlavePanel::onActiveSourceChanged(int)
{
    showActiveSource();
}

void SlavePanel::showActiveSource()
{
    const QSharedPointer<SlaveModel> model = m_appData->slaveModel();
    if (!model)
        return;
    const Core::Status list = model->readStatus();
    const Core::Status active = model->activeSourceRead();
    if (list || active) {
        m_state->record(m_sources, list ? list : active);
        return;
    }
    m_state->record(m_sources, Core::Status());
    // An active source not listed is marked; an unknown one is none.
    const QString id = model->activeSourceId();
    m_state->load(m_sources, id.isEmpty() ? QVariant() : QVariant(id));
}

void SlavePanel::setActiveSource()
{
    const QSharedPointer<SlaveModel> model = m_appData->slaveModel();
    const auto service = m_appData->getService<SlaveClientService>(SlaveClientService::serviceId());
    if (!model || !service)
        return;
    // A refusal puts back the source the controller follows (none while
    // unknown) and is reported.
    CommandReport report(m_appData, QStringLiteral("set the slave source"), this);
    report.add(QStringLiteral("Slave Source -"), service->setActiveSource(model->source(m_sources->currentIndex())),
               [this] { m_state->revert(m_sources); });
    report.finish();
}

} // namespace Veltrane
