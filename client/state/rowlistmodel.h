#pragma once

#include <QAbstractListModel>
#include <QMetaObject>
#include <QVector>

#include <utility>

namespace Veltrane {

// A list model over a vector of values, one row each, with the notices Qt
// expects: rows enter and leave the vector only inside their insertion and
// removal notices. Also holds the model's connections to its service.
template <class Row>
class RowListModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }

protected:
    using QAbstractListModel::QAbstractListModel;

    const QVector<Row> &rows() const { return m_rows; }
    bool hasRow(int row) const { return row >= 0 && row < m_rows.size(); }
    // A copy of the row, or a default value when there is no such row.
    Row rowAt(int row) const { return hasRow(row) ? m_rows.at(row) : Row(); }

    // First row for which matches(value) holds; -1 when none does.
    template <class Predicate>
    int findRow(Predicate matches) const
    {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (matches(m_rows.at(row)))
                return row;
        }
        return -1;
    }

    // Removes every row with one notice; nothing at all when empty.
    void clearRows()
    {
        if (m_rows.isEmpty())
            return;
        beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
        m_rows.clear();
        endRemoveRows();
    }

    // Appends values as rows with one notice; nothing at all when empty.
    void appendRows(QVector<Row> values)
    {
        if (values.isEmpty())
            return;
        const int first = m_rows.size();
        beginInsertRows(QModelIndex(), first, first + values.size() - 1);
        if (m_rows.isEmpty())
            m_rows = std::move(values);
        else
            m_rows += values;
        endInsertRows();
    }

    void appendRow(const Row &value) { appendRows(QVector<Row>{value}); }

    // Replaces the row and announces columns 0 to lastColumn as changed.
    void replaceRow(int row, const Row &value, int lastColumn)
    {
        m_rows[row] = value;
        emit dataChanged(index(row, 0), index(row, lastColumn), {});
    }

    void removeRowAt(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }

    // Has model's onStreamsStarted and onStreamsStopped follow the channel's
    // signals of the same names; false without a channel.
    template <class Channel, class Model>
    static bool followStreams(Channel *channel, Model *model)
    {
        if (!channel)
            return false;
        QObject::connect(channel, &Channel::onStreamsStarted, model, &Model::onStreamsStarted);
        QObject::connect(channel, &Channel::onStreamsStopped, model, &Model::onStreamsStopped);
        return true;
    }

    // The connections to the model's service; dropped together, and before
    // a new set is kept, so that a model is never connected twice.
    void keepConnections(QVector<QMetaObject::Connection> connections)
    {
        dropConnections();
        m_connections = std::move(connections);
    }

    void dropConnections()
    {
        for (const QMetaObject::Connection &connection : qAsConst(m_connections))
            QObject::disconnect(connection);
        m_connections.clear();
    }

private:
    QVector<Row> m_rows;
    QVector<QMetaObject::Connection> m_connections;
};

} // namespace Veltrane
