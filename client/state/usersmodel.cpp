/*
 * Holds user accounts as rows for Qt views. load() replaces the rows with what a read of the Auth
 * service returns, and the create, update and delete events then change single rows. Those events
 * come through the gate in the private object, which is open only from onStreamsStarted() to
 * onStreamsStopped(). Both paths work on the same rows, and each insertion, removal or reset sits
 * between the matching begin and end calls, without which attached views would lose step with the
 * data.
 */
#include "state/usersmodel.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/modelsupport.h"

#include <QDateTime>
#include <QVector>

namespace Veltrane {

namespace Auth = Norvastile::Proto::Auth;

class UsersModelPrivate
{
public:
    // The first row whose user name is username; -1 when none.
    int rowOf(const std::string &username) const
    {
        // The comparison is exact, so upper and lower case differ. Updates and deletions both find
        // their row this way.
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row).username() == username)
                return row;
        }
        return -1;
    }

    AppData *appData = nullptr;
    QVector<Auth::UserAccount> rows;
    StreamGate events;
    // Outcome of a read by load(), replaced only when a later read comes out differently; clear()
    // leaves it alone.
    Core::Status readStatus;
};

namespace {

// Seconds since 1970 as a local date-time; "Never" for 0.
QVariant whenText(qint64 seconds)
{
    // Tested before the conversion, which would turn 0 into a date in 1970.
    if (seconds == 0)
        return UsersModel::tr("Never");
    // The variant holds a QDateTime, not a string, so the view formats it.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime();
}

} // namespace

UsersModel::UsersModel(AppData *appData, QObject *parent)
    : QAbstractListModel(parent), d_ptr(new UsersModelPrivate)
{
    Q_D(UsersModel);
    d->appData = appData;
    // A model made while the channel is already connected opens its event gate here instead of
    // waiting for the next start. This loads no rows; load() has to be called for that.
    if (followStreams(appData, this) && appData->channel()->isConnected())
        onStreamsStarted();
}

// Defined here because QScopedPointer needs the complete UsersModelPrivate to delete it.
UsersModel::~UsersModel() = default;

int UsersModel::rowCount(const QModelIndex &parent) const
{
    Q_D(const UsersModel);
    // A list: rows under the root only.
    return parent.isValid() ? 0 : d->rows.size();
}

int UsersModel::columnCount(const QModelIndex &) const
{
    // Must match the number of Column values; userUpdated() derives the last column, 5, from it.
    return 6;
}

QVariant UsersModel::data(const QModelIndex &index, int role) const
{
    Q_D(const UsersModel);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    // The row test also catches an invalid index, whose row is -1.
    if (index.row() < 0 || index.row() >= d->rows.size() || role != Qt::DisplayRole)
        return QVariant();

    const Auth::UserAccount &account = d->rows.at(index.row());
    switch (index.column()) {
    case UsernameColumn:
        return QString::fromStdString(account.username());
    case FirstNameColumn:
        return QString::fromStdString(account.firstname());
    case LastNameColumn:
        return QString::fromStdString(account.lastname());
    case RoleColumn:
        return roleText(account.role());
    case LastPasswordChangeColumn:
        return whenText(account.lastpwchange());
    case LastLoginColumn:
        return whenText(account.lastlogin());
    default:
        return QVariant();
    }
}

QVariant UsersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case UsernameColumn:
        return tr("Username");
    case FirstNameColumn:
        return tr("First Name");
    case LastNameColumn:
        return tr("Last Name");
    case RoleColumn:
        return tr("Role");
    case LastPasswordChangeColumn:
        return tr("Last Password Change");
    case LastLoginColumn:
        return tr("Last Login");
    default:
        return QVariant();
    }
}

Qt::ItemFlags UsersModel::flags(const QModelIndex &index) const
{
    // The root is no item; accounts are edited through the window's dialogs.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

Auth::UserAccount UsersModel::userAccount(int row) const
{
    Q_D(const UsersModel);
    if (row < 0 || row >= d->rows.size())
        return Auth::UserAccount();
    return d->rows.at(row);
}

QString UsersModel::roleText(int role)
{
    switch (role) {
    case Auth::USER_ROLE_VIEW:
        return tr("Viewer");
    case Auth::USER_ROLE_OPERATE:
        return tr("Operator");
    case Auth::USER_ROLE_ADMIN:
        return tr("Administrator");
    default:
        return tr("Invalid");
    }
}

void UsersModel::clear()
{
    Q_D(UsersModel);
    // With no rows the range below would run from 0 to -1, which beginRemoveRows() does not
    // accept.
    if (d->rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, d->rows.size() - 1);
    d->rows.clear();
    endRemoveRows();
}

Core::Status UsersModel::readStatus() const
{
    Q_D(const UsersModel);
    return d->readStatus;
}

void UsersModel::load()
{
    Q_D(UsersModel);
    const auto service = findService<AuthClientService>(d->appData);
    if (!service)
        return;
    // Comes after the service check: without a service the old rows stay, with one they go even if
    // the read then fails.
    clear();
    // Whatever was read before a failure is shown.
    QVector<Auth::UserAccount> accounts;
    const Core::Status read = service->getUserAccounts(accounts);
    // A changed outcome is announced as a model reset, even with no accounts, and readStatus is
    // stored before endResetModel() so that listeners already find the new one. With the same
    // outcome as before, three accounts simply go in as rows 0 to 2.
    if (!sameOutcome(read, d->readStatus)) {
        beginResetModel();
        d->rows = accounts;
        d->readStatus = read;
        endResetModel();
        return;
    }
    if (accounts.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, accounts.size() - 1);
    d->rows = accounts;
    endInsertRows();
}

void UsersModel::onStreamsStarted()
{
    Q_D(UsersModel);
    const auto service = findService<AuthClientService>(d->appData);
    if (!service)
        return;
    // One set of connections however often the streams start.
    d->events.open();
    // The gate's slots hold a bare pointer to this model, which works because the model owns the
    // gate through its private object.
    d->events.connect(service.data(), &AuthClientService::userCreated, this,
                      &UsersModel::userCreated);
    d->events.connect(service.data(), &AuthClientService::userUpdated, this,
                      &UsersModel::userUpdated);
    d->events.connect(service.data(), &AuthClientService::userDeleted, this,
                      &UsersModel::userDeleted);
}

void UsersModel::onStreamsStopped()
{
    Q_D(UsersModel);
    d->events.close();
}

void UsersModel::userCreated(Auth::UserAccount account)
{
    Q_D(UsersModel);
    const int row = d->rows.size();
    beginInsertRows(QModelIndex(), row, row);
    d->rows.append(account);
    endInsertRows();
}

void UsersModel::userUpdated(Auth::UserAccount account)
{
    Q_D(UsersModel);
    // The user name is the key: an update for a name with no row, such as one arriving before
    // load(), is ignored.
    const int row = d->rowOf(account.username());
    if (row < 0)
        return;
    d->rows[row] = account;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void UsersModel::userDeleted(Auth::UserAccount account)
{
    Q_D(UsersModel);
    const int row = d->rowOf(account.username());
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    d->rows.remove(row);
    endRemoveRows();
}

} // namespace Veltrane
