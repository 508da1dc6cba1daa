#pragma once

#include <QString>
#include <QVector>

namespace Veltrane {

// Puts a channel's name at index id, moving later names back by one, so that
// channels sent in ascending order from 0 land at their ids. An id below 0 or
// past the end has no place: the name is appended.
inline void insertChannelName(QVector<QString> &names, int id, const QString &name)
{
    if (id < 0 || id > names.size())
        names.append(name);
    else
        names.insert(id, name);
}

} // namespace Veltrane
