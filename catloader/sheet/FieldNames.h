#pragma once

// The usual header names of each field, and the choice of columns by them
// ("Подобрать колонки", --auto-fields): a header whose text, ignoring case,
// blanks and punctuation, is one of a field's usual names is chosen for it.

#include "sheet/ColumnMap.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace catloader {

// One row per field, by its key in FieldTable: the names separated by "|".
// A row whose key names no field of FieldTable waits for that field ("price").
struct UsualNames {
    const char* key;
    const char* names;
};

inline constexpr std::array<UsualNames, 8> UsualNamesTable{{
    {"name", "Наименование|Название|Товар|Наименование товара"},
    {"barcode", "Штрихкод|Штрих-код|EAN|Баркод|Штрихкод товара"},
    {"unit", "Ед. изм.|Единица|Ед|Единица измерения|Единицы измерения"},
    {"warranty", "Гарантия|Гарантийный срок|Срок гарантии"},
    {"article", "Артикул|Код товара|Артикул товара"},
    {"comment", "Комментарий|Примечание|Описание|Коментарий"},
    {"group", "Группа|Категория|Группа товара|Группа товаров"},
    {"price", "Цена|Цена продажи|Розничная цена"},
}};

// The usual names of a field (none when the table has no row for it).
QStringList usualNames(Field field);

// The form in which header texts and usual names are compared: letters
// folded to lower case, "ё" read as "е", everything but letters and digits
// (blanks, dots, hyphens, brackets) left out.
QString comparable(const QString& text);

struct FieldMatches {
    // The header text chosen for a field, in the order of FieldTable.
    std::vector<std::pair<Field, QString>> chosen;
    // Fields left to the operator: two header texts fit the field, or the
    // one that fits also fits another field.
    std::vector<Field> ambiguous;
};

// For each field still open (its chosen text in `current` is empty, "Нет
// данных", or it is missing from `current`), the header of `headers` that
// bears one of the field's usual names. A header chosen already for another
// field is not offered again. Repeated texts count as one header. `names`
// gives the usual names of a field (usualNames, unless a caller has others).
FieldMatches matchFields(const QStringList& headers, const std::map<Field, QString>& current,
                         const std::function<QStringList(Field)>& names = usualNames);

} // namespace catloader
