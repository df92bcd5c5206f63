/*
 * Opens a workbook through sheet::Workbook::open and keeps the last one, handing it out again
 * while the path, the file's size and modification time, and the row limit allow.
 */
#include "sheet/WorkbookCache.h"

#include <QFile>

#include <system_error>

namespace catloader {

bool WorkbookCache::stampOf(const QString& path, Stamp& stamp) {
    const std::filesystem::path p(QFile::encodeName(path).toStdString());
    std::error_code e1, e2;
    stamp.size = std::filesystem::file_size(p, e1);
    stamp.modified = std::filesystem::last_write_time(p, e2);
    return !e1 && !e2;
}

std::shared_ptr<const sheet::Workbook> WorkbookCache::open(const QString& path, std::uint32_t maxRows) {
    if (whole_) maxRows = 0;
    Stamp stamp;
    const bool known = stampOf(path, stamp);
    // A kept maxRows of 0 holds every row and serves any request; otherwise it serves only a
    // nonzero request no larger. For example, kept 1 and asked 30 opens the file anew.
    const bool enough = kept_.maxRows == 0 || (maxRows != 0 && kept_.maxRows >= maxRows);
    if (known && kept_.book && kept_.path == path && kept_.stamp == stamp && enough) return kept_.book;
    kept_ = {};
    auto book = std::make_shared<const sheet::Workbook>(
        sheet::Workbook::open(QFile::encodeName(path).toStdString(), {maxRows}));
    ++opens_;
    // A file whose size or time cannot be read is not kept: nothing would
    // tell that it changed.
    if (known) kept_ = {path, stamp, maxRows, book};
    return book;
}

} // namespace catloader
