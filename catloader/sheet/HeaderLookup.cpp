#include "sheet/HeaderLookup.h"

namespace catloader {

void headerLookup(MainView& view, const HandlerWorkbook& book, Field field, const LookupRule& rule) {
    const ColumnMap map(view);
    ChooserView& chooser = map.chooser(field);
    if (rule.resetFirst)
        chooser.setTag(-1);
    const QString chosen = chooser.chosenText();
    if (rule.noDataGivesZero && chosen == NoData) {
        chooser.setTag(0);
        return;
    }
    const std::int64_t last = book.book().maxColumn();
    for (std::int64_t c = 1; c <= last; ++c) {
        const sheet::CellValue header = book.cell(1, c);
        if (sheet::isEmpty(header))
            break;
        view.processEvents();
        const bool equal =
            rule.compare == Compare::Text ? book.textEqual(chosen, header) : book.valueEqual(chosen, header);
        if (equal)
            chooser.setTag(int(c));
    }
}

} // namespace catloader
