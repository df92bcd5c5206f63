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
    // "авто" chosen: the header scan finds the header row among rows 1-50
    // and sets headerRow to it.
    bool autoHeaderRow = false;
    // The header scan chooses again the columns and defaults kept for a
    // workbook with the same header texts (the command line, whose options
    // name every choice, turns it off).
    bool restoreRemembered = true;
    // The fields whose reference box (units, warranty periods, groups) is
    // shown: a header, not "Нет данных", was chosen for them.
    std::set<Field> referenceBoxes;
};

} // namespace catloader
