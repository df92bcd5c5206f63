#include "cli/Dump.h"

#include "reader/Workbook.h"
#include "sheet/OperatorRegional.h"

namespace catloader::cli {

namespace {

// Backslash, tab, line feed and carriage return written as \\ \t \n \r, and
// every other character below U+0020 (NUL, BEL, ESC ...) as \xNN, so that
// every cell stays on one line of the listing and shows what it holds.
void writeEscaped(std::ostream& out, const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::size_t plain = 0; // start of the run of characters written as they are
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '\\') continue;
        out.write(s.data() + plain, std::streamsize(i - plain));
        plain = i + 1;
        switch (c) {
        case '\\':
            out << "\\\\";
            break;
        case '\t':
            out << "\\t";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        default: {
            const char escaped[] = {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
            out.write(escaped, sizeof escaped);
        }
        }
    }
    out.write(s.data() + plain, std::streamsize(s.size() - plain));
}

} // namespace

int runDump(const std::string& path, std::ostream& out, std::ostream& err) {
    try {
        const sheet::Regional regional = operatorRegional();
        sheet::Workbook book = sheet::Workbook::open(path);
        book.forEachCell([&](std::uint32_t row, std::uint32_t column, const sheet::CellValue& v) {
            out << row << '\t' << column << '\t' << sheet::kindName(v.kind) << '\t';
            writeEscaped(out, v.kind == sheet::Kind::Error ? v.text : sheet::cellText(v, regional));
            out << '\n';
        });
        book.close();
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return 2;
    }
}

} // namespace catloader::cli
