#pragma once

// What the upload does with each resolved row, decided before anything is
// written: insert, update the goods item that holds the row's barcode, leave
// it unchanged, or skip it with a reason. The review shows these decisions
// and the writers carry them out, so both give the same counts.
//
// The decisions read the goods items that hold the workbook's barcodes once,
// before the first row, and then follow what the upload itself does to them:
// a barcode that a row inserts is held from then on, and an update changes the
// values a later row with the same barcode is compared with.

#include "goods/GoodsRows.h"
#include "goods/HeldBarcodes.h"

#include <map>

namespace catloader::goods {

struct PlanOptions {
    bool updateExisting = false;
    QString decimalSeparator = QStringLiteral("."); // of the prices the review shows
};

class Planner {
public:
    Planner(const PlanOptions& options, const HeldBarcodes& held, const ReferenceNames* names = nullptr)
        : options_(options), held_(held), names_(names) {}

    // Decides the row's action and fills in what the writers and the review
    // need (row.action, row.update, row.barcodeNote, row.changes; a skipped row
    // gets its failure).
    void decide(GoodsRow& row);

private:
    const std::vector<HeldItem>& holders(const QString& barcode) const;
    QString unitName(std::optional<int> id) const;
    QString warrantyName(std::optional<int> id) const;
    QString groupName(std::optional<int> id) const;

    PlanOptions options_;
    const HeldBarcodes& held_;
    const ReferenceNames* names_;
    // The holders of barcodes this upload has inserted or updated.
    QHash<QString, std::vector<HeldItem>> overlay_;
};

} // namespace catloader::goods
