#pragma once

// What the goods tests and benchmarks share: the reference books of their
// store databases and the form set up the way the operator leaves it before
// an upload (header only: the catloader targets that include it link the
// form).

#include "Form.h"
#include "MemoryView.h"
#include "sheet/ColumnMap.h"

#include <QString>

#include <cstddef>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE
// QString values in assertion messages as their text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zt::test {

// Units 1 'шт' and 2 'кг', warranties 1 'Без гарантии' and 2 '12 мес', the
// group 1 'Инструмент'. createStoreDb commits after the script.
inline const std::string GoodsReferences =
    "INSERT INTO TUNITS (FID, FUNITNAME) VALUES (1, 'шт');\n"
    "INSERT INTO TUNITS (FID, FUNITNAME) VALUES (2, 'кг');\n"
    "INSERT INTO TWARRANTY (FID, FWARRANTYNAME) VALUES (1, 'Без гарантии');\n"
    "INSERT INTO TWARRANTY (FID, FWARRANTYNAME) VALUES (2, '12 мес');\n"
    "INSERT INTO TGOODSGROOP (FID, FGROUPNAME, FSTATE) VALUES (1, 'Инструмент', 0);\n";

// A second group, 2 'Электрика'.
inline const std::string SecondGoodsGroup =
    "INSERT INTO TGOODSGROOP (FID, FGROUPNAME, FSTATE) VALUES (2, 'Электрика', 0);\n";

// The first `fields` fields each in its own column, 1 to `fields`, as the
// column choice leaves them.
inline void fieldsInOrder(catloader::Form& form, std::size_t fields) {
    for (std::size_t c = 0; c < fields; ++c)
        form.state().columns.set(catloader::AllFields[c], int(c) + 1);
}

// The unit 'шт' and the warranty 'Без гарантии' chosen for rows that name none.
inline void chooseDefaultUnitAndWarranty(catloader::MemoryView& view) {
    view.cb_Spr_Izm.items = {"шт"};
    view.cb_Spr_Izm.index = 0;
    view.cb_Spr_Warranty.items = {"Без гарантии"};
    view.cb_Spr_Warranty.index = 0;
}

} // namespace zt::test
