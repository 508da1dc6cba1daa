#pragma once

class QAbstractItemModel;
class QWidget;

namespace Veltrane {

// FormState::followList for a list widget of a panel that keeps no form
// state of its own: the widget gets a state of its own, without a rule, so
// it is enabled exactly while the list behind model was read.
void followListRead(QWidget *widget, QAbstractItemModel *model);

} // namespace Veltrane
