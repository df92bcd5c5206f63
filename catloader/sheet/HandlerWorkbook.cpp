#include "sheet/HandlerWorkbook.h"

#include "sheet/OperatorRegional.h"

#include <QFile>

namespace catloader {

HandlerWorkbook::HandlerWorkbook(MainView& view, std::uint32_t maxRows)
    : regional_(operatorRegional()),
      book_(sheet::Workbook::open(QFile::encodeName(view.E_File().text()).toStdString(), {maxRows})) {}

HandlerWorkbook::~HandlerWorkbook() {
    book_.close();
}

QString HandlerWorkbook::text(const sheet::CellValue& v) const {
    return QString::fromStdString(sheet::cellText(v, regional_));
}

bool HandlerWorkbook::valueEqual(const QString& t, const sheet::CellValue& v) const {
    return sheet::valueEqual(t.toStdString(), v, regional_);
}

} // namespace catloader
