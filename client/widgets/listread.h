#pragma once

class QAbstractItemModel;
class QWidget;

namespace Veltrane {

// Shows on widget (a table, a list, a combo box) the read of the list model
// behind model (through any proxy models): while its last read failed the
// widget is disabled and says why as an unread field does ("Could not be
// read: <reason>"); once a read succeeds it is as it was before, without
// tool tip. Call it once the widget's own enabling is set. A model that tells nothing of its reads (see ListRead) leaves the
// widget as it is.
void followListRead(QWidget *widget, QAbstractItemModel *model);
// The same once, for a widget whose own enabling just changed (that is what
// a later successful read brings back).
void showListRead(QWidget *widget, QAbstractItemModel *model);

} // namespace Veltrane
