#pragma once

#include <QTableView>

namespace Veltrane {

// A table view whose stretching columns are never squeezed: it asks for the
// width that shows every visible column's header and cells whole. A header
// shares its spare width out equally among stretching columns, so each of
// them counts as wide as the widest one needs. A layout therefore widens the
// window (for a wider font, a longer name) rather than eliding a stretching
// column; columns sized otherwise are counted at their needs as well.
class FittingTableView : public QTableView
{
    Q_OBJECT

public:
    explicit FittingTableView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QSize minimumSizeHint() const override;
};

} // namespace Veltrane
