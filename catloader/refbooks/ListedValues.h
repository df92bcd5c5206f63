#pragma once

// The items of a value list, and the question the list asks of every row:
// is this cell value equal, by value equality, to an item already listed?
//
// The rule compares the value with every item, from the first to the last,
// so a comparison that fails (an item that the value's kind cannot read, an
// error value) ends the list even when another item matched. This class gives
// the same answers and the same failures without comparing every row with
// every item:
// - a text value equals an item exactly when the texts are the same, and
//   that comparison never fails: one look into a set of the item texts;
// - any other value (number, amount, date, truth value, error) gives the same
//   answer for the same value and item, and the list only grows: each
//   distinct value remembers how many items it was compared with and whether
//   one was equal, and is compared only with the items added since.

#include "reader/CellValue.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace catloader {

class ListedValues {
public:
    explicit ListedValues(const sheet::Regional& regional) : regional_(regional) {}

    // Whether v is value-equal to any item listed. Throws
    // sheet::ConversionError where comparing v with an item fails.
    bool contains(const sheet::CellValue& v);
    // Lists an item (a cell text, UTF-8).
    void add(std::string item);

    const std::vector<std::string>& items() const { return items_; }

private:
    using Key = std::tuple<sheet::Kind, double, std::int64_t, bool, std::string>;
    struct Compared {
        std::size_t items = 0; // compared with items_[0 .. items)
        bool equal = false;
    };

    const sheet::Regional& regional_;
    std::vector<std::string> items_;
    std::unordered_set<std::string> texts_;
    std::map<Key, Compared> others_;
};

} // namespace catloader
