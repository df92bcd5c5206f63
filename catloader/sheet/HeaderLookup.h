#pragma once

// The header lookup: finds the column whose header (in the header row)
// matches the text chosen in a column chooser. Every handler that turns a
// chosen header into a column number calls it, each with its own rule.

#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"

#include <functional>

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

// One lookup: the text chosen for a field, the rule, and the header row.
struct HeaderQuery {
    QString chosen;
    LookupRule rule;
    std::int64_t headerRow = 1;
};

// Runs the lookup into `entry`. For c = 1, 2, ... while the header cell
// (headerRow, c) is not empty: calls `pump` (the window handles its pending
// messages), compares, and on a match sets the entry to c, so the rightmost
// match wins; without a match the entry keeps its value (-1 when the rule
// resets it first).
// A failing comparison (an error value, a text that does not read as the
// header's kind) throws sheet::ConversionError and leaves the entry at the
// last match found before that cell.
void headerLookup(const HandlerWorkbook& book, const HeaderQuery& query, int& entry,
                  const std::function<void()>& pump);

} // namespace catloader
