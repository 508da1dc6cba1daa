#pragma once

#include "core/status.h"

#include <QAbstractListModel>
#include <QVector>

#include <utility>

namespace Veltrane {

// What a list model tells of the last read of its whole list, for the views
// that show it (FormState::followList): a failed read is reported as one, never
// taken for an empty list.
class ListRead
{
public:
    virtual ~ListRead() = default;
    // The outcome of the last read of the whole list; success before the first.
    virtual Core::Status readStatus() const = 0;

protected:
    // Whether a read's outcome is the one recorded: a new one resets the
    // model, so that its views look again.
    static bool sameOutcome(const Core::Status &read, const Core::Status &recorded)
    {
        return read.code() == recorded.code() && read.message() == recorded.message();
    }
};

// A list model over a vector of values, one row each, in a fixed number of
// columns, with the notices Qt expects: rows enter and leave the vector only
// inside their insertion and removal notices. No row has children. GUI
// thread only.
template <class Row>
class RowListModel : public QAbstractListModel, public ListRead
{
public:
    Core::Status readStatus() const override { return m_readStatus; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_columns;
    }

protected:
    RowListModel(int columns, QObject *parent) : QAbstractListModel(parent), m_columns(columns) {}

    const QVector<Row> &rows() const { return m_rows; }
    bool hasRow(int row) const { return row >= 0 && row < m_rows.size(); }
    // A copy of the row, or a default value when there is no such row.
    Row rowAt(int row) const { return hasRow(row) ? m_rows.at(row) : Row(); }

    // The row of index, or null when index names no row.
    const Row *rowOf(const QModelIndex &index) const
    {
        return hasRow(index.row()) ? &m_rows[index.row()] : nullptr;
    }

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

    // Replaces the row and announces all its columns as changed.
    void replaceRow(int row, const Row &value)
    {
        m_rows[row] = value;
        emit dataChanged(index(row, 0), index(row, m_columns - 1), {});
    }

    // Records the outcome of a read of the whole list; a new outcome resets
    // the model, so that its views look again.
    void setReadStatus(const Core::Status &status)
    {
        if (sameOutcome(status, m_readStatus))
            return;
        beginResetModel();
        m_readStatus = status;
        endResetModel();
    }

    void removeRowAt(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }

private:
    const int m_columns;
    QVector<Row> m_rows;
    Core::Status m_readStatus;
};

} // namespace Veltrane
