/*
 * Answers list membership without comparing every row with every item: texts by a set lookup,
 * other values by a record of the items already compared.
 */
#include "refbooks/ListedValues.h"

#include <cmath>

namespace catloader {

bool ListedValues::contains(const sheet::CellValue& v) {
    using sheet::Kind;
    if (v.kind == Kind::Text) return texts_.count(v.text) > 0;

    // Only the slot of v's kind is filled, so values of different kinds never share a record.
    Key key{v.kind, 0.0, 0, false, std::string()};
    switch (v.kind) {
    case Kind::Number:
    case Kind::Date:
        std::get<1>(key) = v.number;
        break;
    case Kind::Currency:
        std::get<2>(key) = v.currency;
        break;
    case Kind::Bool:
        std::get<3>(key) = v.truth;
        break;
    case Kind::Error:
        std::get<4>(key) = v.text;
        break;
    case Kind::Empty:
    case Kind::Text:
        break;
    }
    // NaN compares unequal to itself, so as a map key it would break the ordering of others_.
    if (std::isnan(std::get<1>(key))) {
        // Not a usable key: compared with every item each time.
        bool equal = false;
        for (const std::string& item : items_)
            equal = sheet::valueEqual(item, v, regional_) || equal;
        return equal;
    }
    Compared& c = others_[key];
    // A throw leaves c.items at the failing item, so the next call fails at the same item again,
    // and items added later are the only new comparisons.
    for (; c.items < items_.size(); ++c.items)
        c.equal = sheet::valueEqual(items_[c.items], v, regional_) || c.equal;
    return c.equal;
}

void ListedValues::add(std::string item) {
    texts_.insert(item);
    items_.push_back(std::move(item));
}

} // namespace catloader
