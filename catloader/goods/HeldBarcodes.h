#pragma once

// The goods items that hold the barcodes of a workbook, read in a few
// statements (blocks of barcodes in an IN list), not one round trip per row.

#include "fbkit/Database.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace catloader::goods {

// A goods item as the upload may update it.
struct HeldItem {
    int id = 0;
    QString name, article, comment;
    std::optional<int> unitId, warrantyId, groupId;
    std::optional<std::int64_t> price; // ten-thousandths
};

class HeldBarcodes {
public:
    // Barcodes per statement: each lookup is a context of the request, of
    // which the server allows 255.
    static constexpr int BlockSize = 200;

    // Reads the items holding any of the barcodes (each of at most 30
    // characters, none repeated) on the query, in its transaction. With
    // values, every column the upload may update is read; without, only the
    // barcode.
    void read(fbkit::Query& query, const std::vector<QString>& barcodes, bool values);

    // The items holding the barcode (empty: none, or not read).
    const std::vector<HeldItem>& holders(const QString& barcode) const;
    // How many of the barcodes read are held by at least one item.
    int heldCount() const { return int(items_.size()); }

private:
    QHash<QString, std::vector<HeldItem>> items_;
};

} // namespace catloader::goods
