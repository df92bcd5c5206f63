#pragma once

// What an import remembers between the handlers: the Form owns it, the
// handlers read and write it, the window only shows it.

#include "sheet/ColumnMap.h"

#include <QString>

#include <set>

namespace catloader {

struct ImportState {
    // The workbook column of each field (sheet/ColumnMap.h).
    ColumnMap columns;
    // The special group written into every goods record; empty until the
    // first goods upload makes it "0".
    QString specialGroup;
    // The row that holds the column headers; the data rows follow it.
    int headerRow = 1;
    int firstDataRow() const { return headerRow + 1; }
    // The fields whose reference box (units, warranty periods, groups) is
    // shown: a header, not "Нет данных", was chosen for them.
    std::set<Field> referenceBoxes;
};

} // namespace catloader
