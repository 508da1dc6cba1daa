#pragma once

#include "nv-auth.pb.h"

#include "state/rowlistmodel.h"

#include <QAbstractListModel>
#include <QScopedPointer>
#include <QString>

namespace Veltrane {

class AppData;
class UsersModelPrivate;

// The controller's user accounts, one row per account, for the user
// administration window that creates and loads it; kept current by the Auth
// service's user events while the streams run. GUI thread only.
class UsersModel : public QAbstractListModel, public ListRead
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(UsersModel)

public:
    Core::Status readStatus() const override;
    enum Column {
        UsernameColumn,
        FirstNameColumn,
        LastNameColumn,
        RoleColumn,
        LastPasswordChangeColumn,
        LastLoginColumn
    };

    explicit UsersModel(AppData *appData, QObject *parent = nullptr);
    ~UsersModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The account in row; an empty account for a row that does not exist.
    Norvastile::Proto::Auth::UserAccount userAccount(int row) const;

    // "Viewer", "Operator", "Administrator"; "Invalid" for any other role.
    static QString roleText(int role);

public slots:
    void clear();
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void userCreated(Veltrane::Norvastile::Proto::Auth::UserAccount account);
    void userUpdated(Veltrane::Norvastile::Proto::Auth::UserAccount account);
    void userDeleted(Veltrane::Norvastile::Proto::Auth::UserAccount account);

private:
    QScopedPointer<UsersModelPrivate> d_ptr;
};

} // namespace Veltrane
