/*
 * Scans the header row from column 1 and leaves the entry at the rightmost header equal to the
 * chosen text, after the rule's reset or no-data shortcut.
 */
#include "sheet/HeaderLookup.h"

namespace catloader {

void headerLookup(const HandlerWorkbook& book, const HeaderQuery& query, int& entry,
                  const std::function<void()>& pump) {
    if (query.rule.resetFirst) entry = -1;
    if (query.rule.noDataGivesZero && query.chosen == NoData) {
        entry = 0;
        return;
    }
    const std::int64_t last = book.book().maxColumn();
    for (std::int64_t c = 1; c <= last; ++c) {
        const sheet::CellValue header = book.cell(query.headerRow, c);
        // An empty header ends the scan, so headers after a gap are never matched.
        if (sheet::isEmpty(header)) break;
        pump();
        const bool equal = query.rule.compare == Compare::Text ? book.textEqual(query.chosen, header)
                                                               : book.valueEqual(query.chosen, header);
        if (equal) entry = int(c);
    }
}

} // namespace catloader
