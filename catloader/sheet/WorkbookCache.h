#pragma once

// The workbook opened by one handler, kept for the next while its file is
// unchanged: the same path, size and modification time. A handler that needs
// more rows than the kept workbook holds (one opened for its header row only)
// gets the file opened anew.

#include "reader/Workbook.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace catloader {

class WorkbookCache {
public:
    // The workbook at `path` with at least rows 1..maxRows read (0: every
    // row). Throws sheet::OpenError when the file cannot be read; nothing is
    // kept then.
    std::shared_ptr<const sheet::Workbook> open(const QString& path, std::uint32_t maxRows);

    // Every open reads the whole sheet, whatever a handler asks for, so that
    // a run of several handlers reads the file once (the command line).
    void setWholeSheets(bool whole) { whole_ = whole; }
    // Forgets the kept workbook.
    void clear() { kept_ = {}; }
    // How many times a file was read (for tests and the command line's note).
    int opens() const { return opens_; }

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified{};
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        QString path;
        Stamp stamp;
        std::uint32_t maxRows = 0;
        std::shared_ptr<const sheet::Workbook> book;
    };
    static bool stampOf(const QString& path, Stamp& stamp);

    Kept kept_;
    bool whole_ = false;
    int opens_ = 0;
};

} // namespace catloader
