#include "ui/searchpanel.h"

#include "services/searchclientservice.h"
#include "state/appdata.h"
#include "state/searchmodel.h"
#include "ui/panelgroupbox.h"
#include "widgets/errordialog.h"

#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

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

// Fills box with the allowed steps and selects current; an empty list leaves
// the box empty and disabled, so that no count of another search shows.
void fillSteps(QComboBox *box, const google::protobuf::RepeatedField<int32_t> &allowed, int current)
{
    box->clear();
    if (allowed.empty()) {
        box->setEnabled(false);
        return;
    }
    for (int32_t value : allowed)
        box->addItem(QString::number(value), value);
    const int index = box->findData(current);
    box->setCurrentIndex(index >= 0 ? index : 0);
    box->setEnabled(true);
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
      m_mapper(new QDataWidgetMapper(this))
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    if (model) {
        m_search->setModel(model.data());
        m_search->setModelColumn(0);
        m_search->setCurrentIndex(0);
        m_mapper->setModel(model.data());
    }
    m_mapper->setSubmitPolicy(QDataWidgetMapper::AutoSubmit);
    m_mapper->addMapping(m_azRadius, 5);
    m_mapper->addMapping(m_elRadius, 6);
    m_mapper->addMapping(m_azVelocity, 7);
    m_mapper->addMapping(m_elVelocity, 8);
    m_mapper->addMapping(m_azSteps, 9);
    m_mapper->addMapping(m_elSteps, 10);

    auto *apply = new QPushButton(QStringLiteral("Apply"));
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

    if (model)
        connect(model.data(), &SearchModel::activeSearchChanged, this, &SearchPanel::onActiveSearchChanged);
    connect(m_search, qOverload<int>(&QComboBox::currentIndexChanged), this, &SearchPanel::onSearchChanged);
    connect(m_search, qOverload<int>(&QComboBox::currentIndexChanged), m_mapper,
            &QDataWidgetMapper::setCurrentIndex);
    connect(apply, &QPushButton::clicked, this, &SearchPanel::onApply);

    // A model loaded before the panel: show its first search now, as a
    // selection change would.
    if (m_search->currentIndex() >= 0) {
        onSearchChanged(m_search->currentIndex());
        m_mapper->setCurrentIndex(m_search->currentIndex());
    }
}

SearchPanel::~SearchPanel()
{
    // The mapper would submit the focused editor while the panel goes.
    m_mapper->clearMapping();
}

void SearchPanel::onActiveSearchChanged(int row)
{
    if (m_search->currentIndex() != row)
        m_search->setCurrentIndex(row);
}

void SearchPanel::onSearchChanged(int index)
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    if (!model || index < 0 || index >= model->rowCount())
        return;
    const SearchModel::Search search = model->search(index);
    fillSteps(m_azSteps, search.allowablesteps().az(), int(search.steps().az()));
    fillSteps(m_elSteps, search.allowablesteps().el(), int(search.steps().el()));
}

void SearchPanel::onApply()
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    const int index = m_search->currentIndex();
    const QString uid = model && index >= 0 && index < model->rowCount()
                            ? QString::fromStdString(model->search(index).uid())
                            : QString();
    auto *dialog = ErrorDialog::forAction(m_appData, QStringLiteral("set search settings"), this);
    if (const auto search = m_appData->getService<SearchClientService>(SearchClientService::serviceId())) {
        dialog->addStatus(QStringLiteral("Active Search -"), search->setActiveSearch(uid));
        dialog->addStatus(QStringLiteral("Az Velocity -"), search->setSearchVelocity(uid, Az, m_azVelocity->value()));
        dialog->addStatus(QStringLiteral("El Velocity -"), search->setSearchVelocity(uid, El, m_elVelocity->value()));
        dialog->addStatus(QStringLiteral("Az Radius -"), search->setSearchRadius(uid, Az, m_azRadius->value()));
        dialog->addStatus(QStringLiteral("El Radius -"), search->setSearchRadius(uid, El, m_elRadius->value()));
        // An axis that allows no steps has none to send.
        if (m_azSteps->isEnabledTo(this))
            dialog->addStatus(QStringLiteral("Az Steps -"),
                              search->setSearchSteps(uid, Az, m_azSteps->currentText().toInt()));
        if (m_elSteps->isEnabledTo(this))
            dialog->addStatus(QStringLiteral("El Steps -"),
                              search->setSearchSteps(uid, El, m_elSteps->currentText().toInt()));
    }
    dialog->showIfErrors();
}

void SearchPanel::setActiveSearch()
{
    const QSharedPointer<SearchModel> model = m_appData->searchModel();
    const int index = m_search->currentIndex();
    if (!model || index < 0 || index >= model->rowCount())
        return;
    if (const auto search = m_appData->getService<SearchClientService>(SearchClientService::serviceId()))
        search->setActiveSearch(QString::fromStdString(model->search(index).uid()));
}

} // namespace Veltrane
