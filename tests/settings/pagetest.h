#pragma once

// Finding a settings page's editors by the label of their row.

#include "settings/settingspanelbase.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>

#include <gtest/gtest.h>

namespace Veltrane {
namespace Test {

// The editor in the row labelled label; null (and a failure) when no row
// carries that label.
template <class T = QWidget>
T *editorOf(const SettingsPanelBase &page, const QString &label)
{
    QGridLayout *form = page.form();
    for (QLabel *text : page.findChildren<QLabel *>()) {
        if (text->text() != label)
            continue;
        const int index = form->indexOf(text);
        if (index < 0)
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        form->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QLayoutItem *item = form->itemAtPosition(row, 1);
        auto *editor = item ? qobject_cast<T *>(item->widget()) : nullptr;
        EXPECT_TRUE(editor) << "editor of " << label.toStdString();
        return editor;
    }
    ADD_FAILURE() << "no row " << label.toStdString();
    return nullptr;
}

// The labels of the page's rows, from the top.
inline QStringList rowLabels(const SettingsPanelBase &page)
{
    QStringList labels;
    QGridLayout *form = page.form();
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem *item = form->itemAtPosition(row, 0);
        auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
        if (label && form->itemAtPosition(row, 1) && form->itemAtPosition(row, 1) != item)
            labels << label->text();
    }
    return labels;
}

} // namespace Test
} // namespace Veltrane
