#include "reader/HeaderRow.h"

namespace sheet {

namespace {

bool holdsMoreThanBlanks(const std::string& s) {
    return s.find_first_not_of(" \t\r\n\xC2\xA0") != std::string::npos;
}

bool isNumber(Kind k) {
    return k == Kind::Number || k == Kind::Currency || k == Kind::Date;
}

// Thrown out of the cell walk to end it at the first row past the search.
struct SearchEnd {};

} // namespace

std::optional<std::uint32_t> findHeaderRow(const Workbook& book) {
    std::optional<std::uint32_t> found;
    std::uint32_t row = 0;
    int texts = 0;
    bool numberAfterText = false;
    auto rowEnds = [&]() {
        if (row != 0 && texts >= 3 && !numberAfterText) found = row;
    };
    try {
        // forEachCell walks the cells in row then column order; the walk is
        // left as soon as a row is decided or the search has passed row 50.
        book.forEachCell([&](std::uint32_t r, std::uint32_t, const CellValue& v) {
            if (r != row) {
                rowEnds();
                if (found || r > kHeaderSearchRows) throw SearchEnd{};
                row = r;
                texts = 0;
                numberAfterText = false;
            }
            if (v.kind == Kind::Text && holdsMoreThanBlanks(v.text))
                ++texts;
            else if (isNumber(v.kind) && texts > 0)
                numberAfterText = true;
        });
        rowEnds();
    } catch (const SearchEnd&) {
    }
    return found;
}

} // namespace sheet
