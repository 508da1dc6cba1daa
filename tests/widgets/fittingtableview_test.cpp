#include "qtprinters.h"

#include "widgets/fittingtableview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Veltrane;

namespace {

// The width a column shows of its header and its widest cell.
bool showsWhole(const QTableView &view, int column)
{
    const int need = qMax(view.horizontalHeader()->sectionSizeHint(column),
                          static_cast<const QAbstractItemView &>(view).sizeHintForColumn(column));
    return view.columnWidth(column) >= need;
}

} // namespace

// Stretching columns share the spare width equally: in a window as narrow
// as its layout lets it, each still shows its header and cells whole, and a
// longer cell later (behind a tab widget, which passes nothing on itself)
// widens the window.
TEST(FittingTableView, StretchingColumnsAreNeverSqueezed)
{
    QDialog window;
    auto *tabs = new QTabWidget;
    auto *view = new FittingTableView;
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Tracking Channel"), QStringLiteral("Receiver Name"),
                                     QStringLiteral("Receiver Channel")});
    model.setData(model.index(0, 1), QStringLiteral("Receiver A"));
    view->setModel(&model);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tabs->addTab(view, QStringLiteral("Channel Map"));
    (new QVBoxLayout(&window))->addWidget(tabs);
    window.show();
    window.resize(10, 300);
    QCoreApplication::processEvents();
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(showsWhole(*view, column)) << column;

    const int before = window.width();
    model.setData(model.index(1, 1), QStringLiteral("Receiver With A Much Longer Name (192.0.2.121)"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(window.width(), before);
    EXPECT_TRUE(showsWhole(*view, 1));
}
