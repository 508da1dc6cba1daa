/*
 * Lays out a settings page as a two-column grid and carries its edits through one Apply. A shared
 * row counter, m_row, decides where the notice, the fields and the closing rows land, so the order
 * of calls in a page's constructor is the order on screen. Tracked editors go to a FormState,
 * which asks mayEdit through a rule. Showing the page runs load(), and a click on Apply runs
 * onApply(). The report classes read the change marks from that same FormState, gather failures in
 * a CommandReport and settle both in finish().
 */
#include "settings/settingspanelbase.h"

#include "rpc/authclientservice.h"
#include "state/appdata.h"
#include "widgets/errordialog.h"
#include "widgets/switchbutton.h"

#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

namespace Veltrane {

using namespace Norvastile::Proto::Auth;

SettingsPanelBase::SettingsPanelBase(QSharedPointer<AppData> appData, Kind kind, QWidget *parent)
    : QWidget(parent)
    , ISettingsPanel(std::move(appData))
    , m_kind(kind)
    , m_state(new FormState(&ErrorDialog::statusText, this))
    , m_form(new QGridLayout(this))
{
    // The lambda calls a virtual, so a page's override decides. While a page's constructor is
    // still running, the call reaches no override below that page's class.
    m_state->setRule([this](const QWidget *widget) { return mayEdit(widget); });
    // Every show reads again; an edit not yet applied stays, marked.
    m_state->setKeepsChanges(true);
    m_form->setColumnStretch(0, 0);
    m_form->setColumnStretch(1, 1);
    m_form->setHorizontalSpacing(0);
    if (m_kind == Kind::Controller)
        m_form->setVerticalSpacing(6);
}

SettingsPanelBase::~SettingsPanelBase() = default;

SettingsPanelBase::UserRole SettingsPanelBase::currentRole(const QSharedPointer<AppData> &appData)
{
    // Without app data or the service the role is invalid, which missionRoles() does not contain,
    // so a gate on those roles stays shut.
    if (!appData)
        return USER_ROLE_INVALID;
    const auto auth = appData->getService<AuthClientService>(AuthClientService::serviceId());
    return auth ? auth->accessToken().role() : USER_ROLE_INVALID;
}

QVector<SettingsPanelBase::UserRole> SettingsPanelBase::missionRoles()
{
    return {USER_ROLE_OPERATE, USER_ROLE_ADMIN, USER_ROLE_FACTORY};
}

bool SettingsPanelBase::gate(const QVector<UserRole> &roles, const QString &noticeHtml)
{
    // The result is stored, so a later change of the logged-in role does not reach the page until
    // gate() runs again.
    m_editable = roles.contains(currentRole(m_appData));
    if (!m_editable)
        setNotice(noticeHtml);
    return m_editable;
}

void SettingsPanelBase::setNotice(const QString &noticeHtml)
{
    // The label takes the current row when first needed, which is why it must come before the
    // fields. A second call replaces the text and uses no further row.
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setWordWrap(true);
        m_notice->setTextFormat(Qt::RichText);
        m_form->addWidget(m_notice, m_row++, 0, 1, 2);
    }
    m_notice->setText(noticeHtml);
}

QLabel *SettingsPanelBase::addField(const QString &label, QWidget *editor)
{
    auto *text = new QLabel(label, this);
    text->setProperty("control", "form");
    text->setProperty("align", "left");
    // An editor that is neither a switch, a spin box nor a line edit gets neither property.
    if (qobject_cast<SwitchButton *>(editor)) {
        editor->setProperty("control", "switchbutton");
        editor->setProperty("align", "right");
    } else if (qobject_cast<QAbstractSpinBox *>(editor) || qobject_cast<QLineEdit *>(editor)) {
        editor->setProperty("control", "form");
        editor->setProperty("align", "right");
    }
    // This only disables, so an editor that the page disabled itself stays that way. m_editable
    // starts true, so a gate run after this line would miss the editor here.
    if (!m_editable)
        editor->setEnabled(false);
    text->setBuddy(editor);
    m_form->addWidget(text, m_row, 0);
    m_form->addWidget(editor, m_row, 1);
    ++m_row;
    return text;
}

void SettingsPanelBase::addWideRow(QWidget *widget)
{
    m_form->addWidget(widget, m_row++, 0, 1, 2);
}

void SettingsPanelBase::addWideRow(QLayout *layout)
{
    m_form->addLayout(layout, m_row++, 0, 1, 2);
}

void SettingsPanelBase::track(QWidget *editor)
{
    m_state->add(editor);
}

bool SettingsPanelBase::mayEdit(const QWidget *) const
{
    return m_editable;
}

void SettingsPanelBase::updateEditors()
{
    m_state->update();
}

QPushButton *SettingsPanelBase::finishForm(bool withApply)
{
    // The expanding spacer takes up the spare height and keeps the rows above together. It uses a
    // row of its own, so after 3 fields (rows 0 to 2) it sits in row 3 and Apply in row 4.
    m_form->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), m_row++, 0);
    updateEditors();
    // m_apply stays null on this path, and so does applyButton().
    if (!withApply)
        return nullptr;
    auto *row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setProperty("style", "primary");
    row->addWidget(m_apply);
    m_form->addLayout(row, m_row++, 0, 1, 2);
    if (!m_editable) {
        m_apply->setEnabled(false);
        m_apply->hide();
    }
    // onApply() is virtual, so connecting the base class's member still runs the page's override.
    connect(m_apply, &QPushButton::clicked, this, &SettingsPanelBase::onApply);
    return m_apply;
}

void SettingsPanelBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

// The page is kept as a raw pointer and used at once for its app data, so it must not be null and
// must outlive the report.
ApplyReportBase::ApplyReportBase(SettingsPanelBase *page, const QString &action, ErrorDialog::Ending ending)
    : m_page(page)
    , m_report(page->appData(), action, page, ending)
{
}

// A report left without finish() shows nothing.
ApplyReportBase::~ApplyReportBase() = default;

bool ApplyReportBase::isMarked(const QObject *editor) const
{
    return m_page->state()->isChanged(editor);
}

bool ApplyReportBase::isAnyUnread(std::initializer_list<const QObject *> editors) const
{
    return m_page->state()->anyUnread(editors);
}

std::optional<double> ApplyReportBase::valueOf(const QDoubleSpinBox *box) const
{
    return m_page->state()->value(box);
}

bool ApplyReportBase::refuseMissing(const QString &prefix, std::initializer_list<const QWidget *> editors)
{
    const QString note = m_page->state()->missingNote(editors);
    if (note.isEmpty())
        return false;
    addMessage(prefix + QLatin1Char(' ') + note);
    return true;
}

void ApplyReportBase::addStatus(const QString &prefix, const Core::Status &status)
{
    m_report.add(prefix, status);
}

void ApplyReportBase::addMessage(const QString &text)
{
    m_report.addMessage(text);
}

bool ApplyReportBase::hasErrors() const
{
    return m_report.failed();
}

bool ApplyReportBase::clearMarks()
{
    // Nothing is cleared here. The request waits for finish(), so a status added in between, such
    // as that of the save, can still keep the marks.
    m_clearMarks = true;
    return m_page->state()->anyChanged();
}

bool ApplyReportBase::finish()
{
    // The marks are settled before the report is finished. Resetting the flag afterwards means
    // that another finish() leaves the marks alone unless clearMarks() is called again.
    if (m_clearMarks && !hasErrors())
        m_page->state()->clearChanges();
    m_clearMarks = false;
    return m_report.finish();
}

QString ApplyReportBase::saveFailedPrefix()
{
    return QStringLiteral("Save configuration failed with error:");
}

} // namespace Veltrane
