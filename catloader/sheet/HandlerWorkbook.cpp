/*
 * Bridges Qt strings and the reader's UTF-8 strings, applying the regional settings taken at
 * construction to every conversion and comparison.
 */
#include "sheet/HandlerWorkbook.h"

#include "sheet/OperatorRegional.h"

namespace catloader {

// regional_ is declared first, so the settings are read before the file is opened.
HandlerWorkbook::HandlerWorkbook(WorkbookCache& cache, const QString& path, std::uint32_t maxRows)
    : regional_(operatorRegional()), book_(cache.open(path, maxRows)) {}

QString HandlerWorkbook::text(const sheet::CellValue& v) const {
    return QString::fromStdString(sheet::cellText(v, regional_));
}

bool HandlerWorkbook::valueEqual(const QString& t, const sheet::CellValue& v) const {
    return sheet::valueEqual(t.toStdString(), v, regional_);
}

} // namespace catloader
