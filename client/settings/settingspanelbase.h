#pragma once

#include "core/status.h"
#include "settings/isettingspanel.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include "nv-auth.pb.h"

#include <QDoubleSpinBox>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <initializer_list>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace Veltrane {

// What every settings page shares: the form (label and editor rows, then
// Apply at the bottom right), the load on every show, the state of its
// editors (what could not be read, what the operator changed, see FormState)
// and the role gate. A page builds its form in its constructor: gate first
// (it may put a notice on top), then addField per row, then finishForm.
// Its editors' enabling follows mayEdit and what was read. Apply writes
// through an ApplyReport (below).
class SettingsPanelBase : public QWidget, public ISettingsPanel
{
    Q_OBJECT

public:
    using UserRole = Norvastile::Proto::Auth::UserRole;

    // A controller page gets vertical spacing 6 between its rows.
    enum class Kind { Client, Controller };

    SettingsPanelBase(QSharedPointer<AppData> appData, Kind kind, QWidget *parent = nullptr);
    ~SettingsPanelBase() override;

    // The logged-in user's role from the Auth service's token; invalid
    // without the service.
    static UserRole currentRole(const QSharedPointer<AppData> &appData);
    // The mission pages' editing roles: operate, admin and factory.
    static QVector<UserRole> missionRoles();

    bool isEditable() const { return m_editable; }
    FormState *state() const { return m_state; }
    QPushButton *applyButton() const { return m_apply; }
    QLabel *notice() const { return m_notice; }
    QGridLayout *form() const { return m_form; }

public slots:
    virtual void onApply() {}

protected:
    // Reads the role once: editable when it is one of roles. Otherwise puts
    // the notice (rich text) above the form, every editor added later
    // starts disabled and Apply is hidden. Call before the first addField.
    bool gate(const QVector<UserRole> &roles, const QString &noticeHtml);
    // The notice of a page that decides its own gate (partial gates); also
    // before the first addField.
    void setNotice(const QString &noticeHtml);
    void setEditable(bool editable) { m_editable = editable; }

    // Appends a row: label in column 0, editor in column 1, styled by kind;
    // disabled when the page is not editable. Returns the label.
    QLabel *addField(const QString &label, QWidget *editor);
    // A row spanning both columns (tables, button rows).
    void addWideRow(QWidget *widget);
    void addWideRow(class QLayout *layout);
    // Registers editor for change marks (see FormState).
    void track(QWidget *editor);
    // Ends the form: the stretching row, then Apply at the right. Without
    // withApply the page has no Apply button (its actions act at once).
    QPushButton *finishForm(bool withApply = true);

    // The page's own rule for a widget that the state knows: whether the
    // operator may use it now, read or not. By default the role gate's.
    virtual bool mayEdit(const QWidget *widget) const;
    // Applies mayEdit and what was read to the editors; a page runs it when
    // its rule changes (a read does so itself).
    void updateEditors();

    // Loads the page's values; runs on every show.
    virtual void load() {}
    void showEvent(QShowEvent *event) override;

private:
    Kind m_kind;
    bool m_editable = true;
    int m_row = 0;
    FormState *m_state = nullptr;
    QGridLayout *m_form = nullptr;
    QLabel *m_notice = nullptr;
    QPushButton *m_apply = nullptr;
};

// The error report of one Apply, headed "Failed to <action>..." (a
// CommandReport, see ErrorDialog::failureHeader): set() runs a marked editor's setter and
// records its configuration item, saveChanged() saves the recorded items
// when any editor was marked; finish() clears the marks when every call
// succeeded (a failed call keeps them all, so that the next Apply sends them
// again) and shows the dialog when a call failed (window-modal) or drops it.
// Pages that depart from the usual sequence compose the same steps in their
// own order.
class ApplyReportBase
{
public:
    ApplyReportBase(SettingsPanelBase *page, const QString &action,
                    ErrorDialog::Ending ending = ErrorDialog::Ending::Errors);
    ~ApplyReportBase();

    ApplyReportBase(const ApplyReportBase &) = delete;
    ApplyReportBase &operator=(const ApplyReportBase &) = delete;

    // Changed by the operator, and read (see FormState).
    bool isMarked(const QObject *editor) const;
    // The value a spin box holds to send (see FormState::value).
    std::optional<double> valueOf(const QDoubleSpinBox *box) const;
    // A line saying why editors that must go together cannot: prefix and
    // FormState::missingNote; false, adding nothing, when each holds a value.
    bool refuseMissing(const QString &prefix, std::initializer_list<const QWidget *> editors);
    // One line for a failed status.
    void addStatus(const QString &prefix, const Core::Status &status);
    void addMessage(const QString &text);
    bool hasErrors() const;
    // Has finish() clear the marks unless a call failed; true when any
    // editor is marked.
    bool clearMarks();
    // Clears the marks when asked to and no call failed, then shows the
    // dialog when it holds a line; true when it did.
    bool finish();

    bool isAnyUnread(std::initializer_list<const QObject *> editors) const;

    static QString saveFailedPrefix();

protected:
    SettingsPanelBase *m_page;
    CommandReport m_report;
    bool m_clearMarks = false;
};

template <typename Id>
class ApplyReport : public ApplyReportBase
{
public:
    using ApplyReportBase::ApplyReportBase;

    // When editor is marked: call() (a status), its line, its item.
    template <typename Call>
    void set(const QObject *editor, const QString &prefix, Id id, Call call)
    {
        if (!isMarked(editor))
            return;
        addStatus(prefix, call());
        m_ids.append(id);
    }
    // A spin box: call(value) with the value it holds.
    template <typename Call>
    void set(const QDoubleSpinBox *box, const QString &prefix, Id id, Call call)
    {
        if (!isMarked(box) || refuseMissing(prefix, {box}))
            return;
        addStatus(prefix, call(*valueOf(box)));
        m_ids.append(id);
    }
    // Two spin boxes sent in one call (a pair), when either is marked:
    // call(first, second) with both values; without a value for either, not
    // sent, and a line says why.
    template <typename Call>
    void set(const QDoubleSpinBox *first, const QDoubleSpinBox *second, const QString &prefix, Id id, Call call)
    {
        if ((!isMarked(first) && !isMarked(second)) || refuseMissing(prefix, {first, second}))
            return;
        addStatus(prefix, call(*valueOf(first), *valueOf(second)));
        m_ids.append(id);
    }
    void addId(Id id) { m_ids.append(id); }
    const QVector<Id> &ids() const { return m_ids; }

    // When any editor is marked, save(ids) and its line; see clearMarks.
    template <typename Save>
    void saveChanged(Save save, const QString &prefix = saveFailedPrefix())
    {
        if (clearMarks())
            addStatus(prefix, save(m_ids));
    }

private:
    QVector<Id> m_ids;
};

} // namespace Veltrane
