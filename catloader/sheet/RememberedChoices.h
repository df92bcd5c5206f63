#pragma once

// What the import tool keeps in the settings (zavron::userSettings()):
//
//   Import/HeaderRow           the header row chooser: "1" to "50", or "auto"
//   Columns/<key>/Headers      the header texts of a workbook, as a JSON array
//   Columns/<key>/HeaderRow    the header row they stood in
//   Columns/<key>/<field key>  the header chosen for a field (name, barcode, ...)
//   Columns/<key>/DefaultUnit, DefaultWarranty, DefaultGroup
//                              the defaults chosen
//
// <key> is headersKey() of the header texts, so the choices made for one
// supplier's file come back for the next file with the same headers.

#include "sheet/ColumnMap.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace catloader {

// The header row chooser's item for "find it": the last item of the list.
inline const QString AutoHeaderRow = QStringLiteral("авто");
// The rows it offers: 1 to this.
inline constexpr int MaxHeaderRow = 50;

// The header row chosen, as the chooser's text ("1".."50", "авто", also
// "auto"): the row, 0 for "авто", nothing for any other text.
std::optional<int> parseHeaderRow(const QString& text);

// The header row kept in the settings as the chooser's text; "1" when none
// is kept or the value is not one of the choices.
QString savedHeaderRow();
void saveHeaderRow(const QString& chooserText);

struct RememberedChoices {
    QStringList headers; // the header texts, in column order
    int headerRow = 1;
    std::map<Field, QString> columns; // the header chosen per field (fields without one are absent)
    QString defaultUnit, defaultWarranty, defaultGroup;
};

// A stable name for a list of header texts: 16 hexadecimal digits of the
// SHA-1 of the texts (the same on every machine and in every run).
QString headersKey(const QStringList& headers);

// The choices kept for exactly these header texts, if any.
std::optional<RememberedChoices> loadChoices(const QStringList& headers);
// Keeps the choices under their header texts, replacing what was kept there.
void saveChoices(const RememberedChoices& choices);

} // namespace catloader
