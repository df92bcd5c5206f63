/*
 * Reads the goods items whose barcode is among those a workbook offers, in blocks of at most
 * BlockSize barcodes per statement, and keeps them grouped by barcode. After that, holders can
 * answer for any barcode without another round trip. Each read replaces whatever an earlier read
 * kept.
 */
#include "goods/HeldBarcodes.h"

#include "database/Statements.h"
#include "goods/Price.h"

namespace catloader::goods {

namespace {

std::optional<int> optionalId(const fbkit::Field& f) {
    if (f.isNull()) return std::nullopt;
    return int(f.asInt64());
}

} // namespace

// Example: 450 barcodes make three statements, with 200, 200 and 50 parameters, because count is
// the smaller of BlockSize and what is left.
void HeldBarcodes::read(fbkit::Query& query, const std::vector<QString>& barcodes, bool values) {
    items_.clear();
    query.setParamCheck(false); // the block's ":B1" are its own variables
    for (std::size_t from = 0; from < barcodes.size(); from += BlockSize) {
        const std::size_t count = std::min<std::size_t>(BlockSize, barcodes.size() - from);
        std::vector<fbkit::Value> params;
        params.reserve(count);
        for (std::size_t i = from; i < from + count; ++i)
            params.push_back(sql::text(barcodes[i]));
        sql::assign(query, {sql::goodsByBarcodes(int(count), values), std::move(params)});
        query.open();
        while (!query.eof()) {
            HeldItem item;
            // The server compares texts without their trailing blanks.
            QString barcode = QString::fromStdString(query.field(0).asString());
            // The trimmed text is the key, so a stored barcode with trailing blanks is found under
            // the barcode the workbook offered.
            while (barcode.endsWith(u' '))
                barcode.chop(1);
            if (values) {
                item.id = query.field(1).asInteger();
                item.name = QString::fromStdString(query.field(2).asString());
                item.unitId = optionalId(query.field(3));
                item.warrantyId = optionalId(query.field(4));
                item.article = QString::fromStdString(query.field(5).asString());
                item.comment = QString::fromStdString(query.field(6).asString());
                item.groupId = optionalId(query.field(7));
                // A NULL price stays empty, so it is told apart from a price of zero.
                if (!query.field(8).isNull())
                    item.price =
                        readPriceText(QString::fromStdString(query.field(8).asString()), QStringLiteral("."))
                            .amount;
            }
            // Several items may share one barcode; each is appended, and heldCount counts
            // barcodes, not items.
            items_[barcode].push_back(std::move(item));
            query.next();
        }
        query.close();
    }
}

const std::vector<HeldItem>& HeldBarcodes::holders(const QString& barcode) const {
    // A static empty vector lets an unknown barcode be answered with a reference that stays valid.
    static const std::vector<HeldItem> none;
    const auto it = items_.constFind(barcode);
    return it == items_.cend() ? none : *it;
}

} // namespace catloader::goods
