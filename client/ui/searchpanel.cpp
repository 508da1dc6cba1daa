#include "ui/searchpanel.h"

#include "services/searchclientservice.h"
#include "state/appdata.h"
#include "state/searchmodel.h"
#include "ui/panelgroupbox.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace Veltrane {

namespace {

QLabel *formLabel(const QString &text, const char *align = nullptr)
{
    auto *label = new QLabel(text);
    label->setProperty("control", QStringLiteral("form"));
    if (align)
        label->setProperty("align", QLatin1String(align));
    return label;
}

template <class Editor>
Editor *formEditor(const char *align)
{
    auto *editor = new Editor;
    editor->setProperty("control", QStringLiteral("form"));
    editor->setProperty("align", QLatin1String(align));
    return editor;
}

QDoubleSpinBox *spinBox(const char *align, double min, double max)
{
    auto *box = formEditor<QDoubleSpinBox>(align);
    box->setRange(min, max);
    return box;
}

// A step count as the controller gives it (a double): a whole number as the
// items carry it, any other as itself, which no item carries.
QVariant stepCount(double steps)
{
    if (steps == std::trunc(steps) && std::abs(steps) <= std::numeric_limits<int>::max())
        return int(steps);
    return steps;
}

// Fills box with the allowed steps and loads current: a count outside the
// list selects none and is marked; an unknown count (NaN) selects none and
// says it was not given. An empty list leaves the box empty (and the panel's
// rule disabled), so that no count of another search shows.
void fillSteps(FormState &state, QComboBox *box, const google::protobuf::RepeatedField<int32_t> &allowed,
               double current)
{
    {
        const FormState::Loading loading(state);
        box->clear();
        for (int32_t value : allowed)
            box->addItem(QString::number(value), value);
    }
    if (!allowed.empty() && std::isnan(current))
        state.loadUnknown(box);
    else
        state.load(box, allowed.empty() ? QVariant() : stepCount(current));
}

} // namespace

SearchPanel::SearchPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_search(formEditor<QComboBox>("right")),
      m_azRadius(spinBox("right", 0, 89.9)),
      m_elRadius(spinBox("left", 0, 89.9)),
      m_azVelocity(spinBox("right", 0.1, 100)),
      m_elVelocity(spinBox("left", 0.1, 100)),
      m_azSteps(formEditor<QComboBox>("right")),
      m_elSteps(formEditor<QComboBox>("left")),
      m_apply(new QPushButton(QStringLiteral("Apply"))),
      m_state(new FormState(&ErrorDialog::statusText, this))
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    if (model) {
        m_search->setModel(model.data());
        m_search->setModelColumn(0);
        m_search->setCurrentIndex(model->activeSearchRow());
    }
    for (QWidget *editor : std::initializer_list<QWidget *>{m_azRadius, m_elRadius, m_azVelocity, m_elVelocity,
                                                            m_azSteps, m_elSteps})
        m_state->add(editor);
    // Without a search there is nothing to edit or send, but one can be
    // chosen; an axis that allows no steps has no count to choose.
    m_state->setRule([this](const QWidget *widget) {
        if (widget == m_search)
            return m_search->count() > 0;
        if (m_search->currentIndex() < 0)
            return false;
        if (auto *steps = qobject_cast<const QComboBox *>(widget); steps && steps != m_search)
            return steps->count() > 0;
        return true;
    });

    QPushButton *apply = m_apply;
    apply->setProperty("style", QStringLiteral("primary"));

    QGroupBox *group = fillWithGroupBox(this, QStringLiteral("Search"));
    auto *grid = new QGridLayout(group);
    grid->setHorizontalSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(formLabel(QStringLiteral("Search"), "left"));
    searchRow->addWidget(m_search, 1);
    grid->addLayout(searchRow, 0, 0, 1, 3);
    grid->addWidget(formLabel(QStringLiteral("Elevation")), 2, 0, Qt::AlignCenter);
    grid->addWidget(formLabel(QStringLiteral("Azimuth")), 2, 2, Qt::AlignCenter);
    grid->addWidget(m_elRadius, 3, 0);
    grid->addWidget(formLabel(QStringLiteral("Radius"), "center"), 3, 1);
    grid->addWidget(m_azRadius, 3, 2);
    grid->addWidget(m_elVelocity, 4, 0);
    grid->addWidget(formLabel(QStringLiteral("Velocity"), "center"), 4, 1);
    grid->addWidget(m_azVelocity, 4, 2);
    grid->addWidget(m_elSteps, 5, 0);
    grid->addWidget(formLabel(QStringLiteral("Steps"), "center"), 5, 1);
    grid->addWidget(m_azSteps, 5, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0, 1, 3);
    auto *applyRow = new QHBoxLayout;
    applyRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    applyRow->addWidget(apply);
    applyRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(applyRow, 7, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(2, 1);

    if (model) {
        connect(model.data(), &SearchModel::activeSearchChanged, this, &SearchPanel::onActiveSearchChanged);
        connect(model.data(), &SearchModel::loaded, this, &SearchPanel::showActiveSearch);
        // A search event shows the selected search's new values.
        connect(model.data(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last) {
                    const int row = m_search->currentIndex();
                    if (row >= first.row() && row <= last.row())
                        onSearchChanged(row);
                });
    }
    connect(m_search, qOverload<int>(&QComboBox::currentIndexChanged), this, &SearchPanel::onSearchChanged);
    connect(apply, &QPushButton::clicked, this, &SearchPanel::onApply);

    // A model loaded before the panel: show its first search now, as a
    // selection change would.
    if (m_search->currentIndex() >= 0)
        onSearchChanged(m_search->currentIndex());
    else
        showListRead();
}

SearchPanel::~SearchPanel() = default;

// After a load: the search the controller has active, none while it is not
// known.
void SearchPanel::showActiveSearch()
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    const int row = model ? model->activeSearchRow() : -1;
    if (m_search->currentIndex() != row)
        m_search->setCurrentIndex(row);
    else if (row < 0)
        showListRead();
}

void SearchPanel::showListRead()
{
    if (m_search->currentIndex() >= 0)
        return;
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    const Core::Status list = model ? model->readStatus() : Core::Status();
    const Core::Status active = model ? model->activeSearchRead() : Core::Status();
    // No search: no value of one.
    for (QDoubleSpinBox *box : {m_azRadius, m_elRadius, m_azVelocity, m_elVelocity})
        m_state->loadUnknown(box);
    for (QComboBox *box : {m_azSteps, m_elSteps})
        fillSteps(*m_state, box, {}, std::numeric_limits<double>::quiet_NaN());
    m_state->clearChanges();
    m_state->record(m_search, list);
    // The values and Apply say why no search is shown.
    m_state->record({m_azRadius, m_elRadius, m_azVelocity, m_elVelocity, m_azSteps, m_elSteps, m_apply},
                    list ? list : active);
}

void SearchPanel::onActiveSearchChanged(int row)
{
    if (m_search->currentIndex() != row)
        m_search->setCurrentIndex(row);
}

void SearchPanel::onSearchChanged(int index)
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    if (!model || index < 0 || index >= model->rowCount()) {
        showListRead();
        return;
    }
    const SearchModel::Search search = model->search(index);
    // The list was read; each value shows as the search gives it, none
    // where it gives none.
    m_state->record({m_search, m_apply}, Core::Status());
    {
        const FormState::Loading loading(*m_state);
        m_state->load(m_azRadius, search.radius().az());
        m_state->load(m_elRadius, search.radius().el());
        m_state->load(m_azVelocity, search.velocity().az());
        m_state->load(m_elVelocity, search.velocity().el());
    }
    fillSteps(*m_state, m_azSteps, search.allowablesteps().az(), search.steps().az());
    fillSteps(*m_state, m_elSteps, search.allowablesteps().el(), search.steps().el());
    m_state->clearChanges();
    m_state->update();
}

void SearchPanel::onApply()
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    const int index = m_search->currentIndex();
    // No search, nothing the controller gave to send back.
    if (!model || index < 0 || index >= model->rowCount())
        return;
    const auto search = m_appData->getService<SearchClientService>(SearchClientService::serviceId());
    if (!search)
        return;
    const QString uid = QString::fromStdString(model->search(index).uid());
    // A refused value is put back to the controller's; a refused choice of
    // the search puts the selector back on the controller's active search.
    CommandReport report(m_appData, QStringLiteral("set search settings"), this);
    const auto putBack = [this](QWidget *editor) { return [this, editor] { m_state->revert(editor); }; };
    report.add(QStringLiteral("Active Search -"), search->setActiveSearch(uid), [this] { showActiveSearch(); });
    // A value the controller did not give, and the operator did not type,
    // has none to send.
    if (const auto velocity = m_state->value(m_azVelocity))
        report.add(QStringLiteral("Az Velocity -"), search->setSearchVelocity(uid, Az, *velocity),
                   putBack(m_azVelocity));
    if (const auto velocity = m_state->value(m_elVelocity))
        report.add(QStringLiteral("El Velocity -"), search->setSearchVelocity(uid, El, *velocity),
                   putBack(m_elVelocity));
    if (const auto radius = m_state->value(m_azRadius))
        report.add(QStringLiteral("Az Radius -"), search->setSearchRadius(uid, Az, *radius), putBack(m_azRadius));
    if (const auto radius = m_state->value(m_elRadius))
        report.add(QStringLiteral("El Radius -"), search->setSearchRadius(uid, El, *radius), putBack(m_elRadius));
    // An axis that allows no steps has none to send, nor one whose count
    // lies outside the allowed list and was not chosen.
    if (m_azSteps->isEnabledTo(this) && m_azSteps->currentIndex() >= 0)
        report.add(QStringLiteral("Az Steps -"), search->setSearchSteps(uid, Az, m_azSteps->currentData().toInt()),
                   putBack(m_azSteps));
    if (m_elSteps->isEnabledTo(this) && m_elSteps->currentIndex() >= 0)
        report.add(QStringLiteral("El Steps -"), search->setSearchSteps(uid, El, m_elSteps->currentData().toInt()),
                   putBack(m_elSteps));
    report.finish();
}

} // namespace Veltrane
