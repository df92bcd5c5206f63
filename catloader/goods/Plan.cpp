/*
 * Decides, row by row, whether to insert, update, leave unchanged or skip, by comparing the row
 * with the goods item that holds its barcode. Holders come from overlay_, which decide fills as
 * rows insert or update a barcode, and otherwise from the HeldBarcodes read before the upload.
 * Rows must be decided in workbook order so that later rows see earlier ones. The change texts
 * name units, warranties and groups from the optional ReferenceNames, or else show the bare id.
 */
#include "goods/Plan.h"

#include "goods/Price.h"

namespace catloader::goods {

namespace {

QString quoted(const QString& s) {
    return QStringLiteral("\"%1\"").arg(s);
}

QString priceShown(std::optional<std::int64_t> p, const QString& separator) {
    return p ? priceText(*p, separator) : QStringLiteral("нет");
}

} // namespace

// Skip and any unlisted value give "skip", the key ReviewRow::line tests for.
const char* actionKey(Action a) {
    switch (a) {
    case Action::Insert:
        return "insert";
    case Action::Update:
        return "update";
    case Action::Unchanged:
        return "unchanged";
    case Action::Skip:
        break;
    }
    return "skip";
}

const std::vector<HeldItem>& Planner::holders(const QString& barcode) const {
    if (const auto it = overlay_.constFind(barcode); it != overlay_.cend()) return *it;
    return held_.holders(barcode);
}

// No id gives "нет"; an id missing from the names, or no names at all, gives its number, e.g. "7".
static QString nameOf(const std::map<int, QString>* names, std::optional<int> id) {
    if (!id) return QStringLiteral("нет");
    if (names)
        if (const auto it = names->find(*id); it != names->end()) return quoted(it->second);
    return QString::number(*id);
}

QString Planner::unitName(std::optional<int> id) const {
    return nameOf(names_ ? &names_->units : nullptr, id);
}
QString Planner::warrantyName(std::optional<int> id) const {
    return nameOf(names_ ? &names_->warranties : nullptr, id);
}
QString Planner::groupName(std::optional<int> id) const {
    return nameOf(names_ ? &names_->groups : nullptr, id);
}

void Planner::decide(GoodsRow& row) {
    const QString& offered = row.offeredBarcode;
    // An empty barcode is never looked up in overlay_, only in held_.
    const std::vector<HeldItem>& holding = offered.isEmpty() ? held_.holders(QString()) : holders(offered);
    auto skip = [&](const QString& failure, const QString& box) {
        row.action = Action::Skip;
        row.failure = failure;
        row.failureBox = box;
    };

    // The update path runs only when updating is on and the barcode is held, in the database or by
    // an earlier row. It skips on a general failure, on several holders, or on a given but
    // unresolved unit or warranty, checked in that order.
    if (options_.updateExisting && !offered.isEmpty() && !holding.empty()) {
        row.barcodeNote = QStringLiteral("из файла, есть у товара");
        if (!row.failure.isEmpty()) return skip(row.failure, row.failureBox);
        if (holding.size() > 1) {
            const QString why =
                QStringLiteral("штрихкод %1 есть у %2 товаров").arg(offered).arg(holding.size());
            return skip(why, QStringLiteral("Строка %1: %2, строка не загружена").arg(row.row).arg(why));
        }
        if (row.unitGiven && !row.unitFailure.isEmpty()) return skip(row.unitFailure, row.unitFailureBox);
        if (row.warrantyGiven && !row.warrantyFailure.isEmpty())
            return skip(row.warrantyFailure, row.warrantyFailureBox);

        // This is a copy, so it can become the item as it will be and then go to overlay_.
        HeldItem item = holding.front();
        UpdateValues& u = row.update;
        u = UpdateValues();
        row.changes.clear();
        auto change = [&](const char* field, const QString& before, const QString& after) {
            row.changes << QStringLiteral("%1: %2 -> %3").arg(QString::fromUtf8(field), before, after);
        };
        // A field the row gives that differs from the goods item's: the change
        // shown, the value to write and the item as it will be.
        auto take = [&](bool given, const char* field, auto& held, const auto& offered, auto& update,
                        auto shown) {
            // A field not given, or equal to the held value, adds no change and writes nothing.
            if (!given || held == offered) return;
            change(field, shown(held), shown(offered));
            update = offered;
            held = offered;
        };
        const auto unit = [&](std::optional<int> id) { return unitName(id); };
        const auto warranty = [&](std::optional<int> id) { return warrantyName(id); };
        take(row.nameGiven, "наименование", item.name, row.name, u.name, quoted);
        take(row.unitGiven, "единица", item.unitId, row.unitId, u.unitId, unit);
        take(row.warrantyGiven, "гарантия", item.warrantyId, row.warrantyId, u.warrantyId, warranty);
        take(row.articleGiven, "артикул", item.article, row.article, u.article, quoted);
        take(row.commentGiven, "комментарий", item.comment, row.comment, u.comment, quoted);
        // A row group of 0 means no group: a held group 5 against row group 0 shows a change to
        // "нет" and writes 0.
        const std::optional<int> group = row.groupId == 0 ? std::nullopt : std::optional<int>(row.groupId);
        if (row.groupGiven && item.groupId != group) {
            change("группа", groupName(item.groupId), groupName(group));
            u.groupGiven = true;
            u.groupId = row.groupId;
            item.groupId = group;
        }
        // A row without a price never clears a held price.
        if (row.price && item.price != row.price) {
            change("цена", priceShown(item.price, options_.decimalSeparator),
                   priceShown(row.price, options_.decimalSeparator));
            u.price = row.price;
            item.price = row.price;
        }
        row.action = row.changes.isEmpty() ? Action::Unchanged : Action::Update;
        overlay_[offered] = {item};
        return;
    }

    // On the insert path these failures skip the row even when the field was not given; unit is
    // checked first, then warranty, then the general failure.
    if (!row.unitFailure.isEmpty()) return skip(row.unitFailure, row.unitFailureBox);
    if (!row.warrantyFailure.isEmpty()) return skip(row.warrantyFailure, row.warrantyFailureBox);
    if (!row.failure.isEmpty()) return skip(row.failure, row.failureBox);
    row.action = Action::Insert;
    // A new barcode is made when the file offers none or its barcode is already held.
    row.barcodeMade = offered.isEmpty() || !holding.empty();
    if (offered.isEmpty()) {
        row.barcodeNote = row.barcodeWhy;
    } else if (!holding.empty()) {
        row.barcodeNote = QStringLiteral("штрихкод %1 из файла уже есть у товара").arg(offered);
    } else {
        // Only a file barcode kept as it is enters overlay_, so a later row with it finds this
        // insert as its holder.
        row.barcodeNote = QStringLiteral("из файла");
        HeldItem item;
        item.name = row.name;
        item.unitId = row.unitId;
        item.warrantyId = row.warrantyId;
        item.article = row.article;
        item.comment = row.comment;
        if (row.groupId != 0) item.groupId = row.groupId;
        item.price = row.price;
        overlay_[offered] = {item};
    }
}

} // namespace catloader::goods
