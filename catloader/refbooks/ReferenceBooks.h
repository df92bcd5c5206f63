#pragma once

// The three reference books that the workbook can fill (units of measure,
// warranty periods, goods groups) and what differs between them. The value
// list and the upload are written once; each of the six buttons runs them
// with its own book.

#include "MainView.h"
#include "sheet/ColumnMap.h"
#include "sheet/HeaderLookup.h"

#include <array>

namespace catloader {

struct ReferenceBook {
    const char* name; // as the command line names it: units, warranties, groups
    Field field;      // the value column's ColumnMap entry and chooser
    ListBoxView& (MainView::*listBox)();
    ChooserView& (MainView::*defaults)(); // the default-value chooser the list fills
    ButtonView& (MainView::*upload)();    // enabled once the list is built
    LookupRule listRule;                  // finds the value column for the value list
    LookupRule uploadRule; // finds it for the upload ("Нет данных" recognised or scanned)
    // Statements: the existence query and the insert are followed by the
    // value; the insert ends with the table's ending.
    const char* countByName;
    const char* nextId;
    const char* insert;
    const char* insertEnding;
    const char* progressTitle;
};

namespace refbook {
extern const ReferenceBook Units;
extern const ReferenceBook Warranties;
extern const ReferenceBook Groups;
// In the order of the window's group boxes.
inline const std::array<const ReferenceBook*, 3> All{&Units, &Warranties, &Groups};
} // namespace refbook

} // namespace catloader
