#pragma once

// The header lookup: finds the column whose header (row 1) matches the text
// chosen in a column chooser and records it in the chooser's ColumnMap entry.
// Every handler that turns a chosen header into a column number calls it,
// each with its own rule.

#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"

namespace catloader {

// How a header cell is compared with the chosen text: the cell text with the
// chosen text, or the chosen text read as the kind of the cell's value.
enum class Compare { Text, Value };

struct LookupRule {
    bool resetFirst;      // the entry is set to -1 before the scan
    bool noDataGivesZero; // "Нет данных" gives 0 without a scan
    Compare compare;
};

// The users of the lookup and their rules.
namespace lookup {
// Column choice: CB_naimChange, and the six other change handlers.
inline constexpr LookupRule ChangeName{false, false, Compare::Value};
inline constexpr LookupRule ChangeField{false, true, Compare::Value};
// Data check preview: the name, and the six other fields.
inline constexpr LookupRule PreviewName{true, false, Compare::Text};
inline constexpr LookupRule PreviewField{true, true, Compare::Value};
// Value lists: the name by text; the value column by text (units) or by
// value (warranty periods, groups); "Нет данных" is scanned like any text.
inline constexpr LookupRule ListByText{true, false, Compare::Text};
inline constexpr LookupRule ListByValue{true, false, Compare::Value};
// Reference uploads: the name, and the value column with or without the
// no-data item recognised (groups scan for it like for any text).
inline constexpr LookupRule UploadName{true, false, Compare::Value};
inline constexpr LookupRule UploadField{true, true, Compare::Value};
inline constexpr LookupRule UploadFieldNoDataScanned{true, false, Compare::Value};
} // namespace lookup

// Runs the lookup for one field. For c = 1, 2, ... while the header cell
// (1, c) is not empty: lets the window handle its pending messages, compares,
// and on a match sets the entry to c, so the rightmost match wins; without a
// match the entry keeps its value (-1 when the rule resets it first).
// A failing comparison (an error value, a text that does not read as the
// header's kind) throws sheet::ConversionError and leaves the entry at the
// last match found before that cell.
void headerLookup(MainView& view, const HandlerWorkbook& book, Field field, const LookupRule& rule);

} // namespace catloader
