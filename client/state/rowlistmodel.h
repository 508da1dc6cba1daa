#pragma once

#include <QAbstractListModel>
#include <QVector>

namespace Veltrane {

// A flat table whose rows are Row values, in the order they came: the row
// store of a list model and the notifications around changing it. No row
// has children. GUI thread only.
template <class Row>
class RowListModel : public QAbstractListModel
{
public:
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

    // The row of index, or null when index names no row.
    const Row *rowOf(const QModelIndex &index) const
    {
        return index.row() >= 0 && index.row() < m_rows.size() ? &m_rows[index.row()] : nullptr;
    }

    // The first row for which matches(row) holds, or -1.
    template <class Matches>
    int findRow(Matches matches) const
    {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (matches(m_rows[row]))
                return row;
        }
        return -1;
    }

    // Removes every row, then inserts rows (each step announced only when
    // it changes something).
    void resetRows(const QVector<Row> &rows)
    {
        clearRows();
        if (rows.isEmpty())
            return;
        beginInsertRows(QModelIndex(), 0, rows.size() - 1);
        m_rows = rows;
        endInsertRows();
    }

    void clearRows()
    {
        if (m_rows.isEmpty())
            return;
        beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
        m_rows.clear();
        endRemoveRows();
    }

    void appendRow(const Row &value)
    {
        const int row = m_rows.size();
        beginInsertRows(QModelIndex(), row, row);
        m_rows.append(value);
        endInsertRows();
    }

    // Replaces a row and announces all its columns as changed.
    void replaceRow(int row, const Row &value)
    {
        m_rows[row] = value;
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
    }

    void removeRowAt(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.remove(row);
        endRemoveRows();
    }

private:
    const int m_columns;
    QVector<Row> m_rows;
};

} // namespace Veltrane
