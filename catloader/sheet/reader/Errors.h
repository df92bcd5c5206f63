#pragma once

#include <stdexcept>
#include <string>

namespace sheet {

// Every failure of the reader; the text is meant for the operator.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The workbook cannot be opened: missing, unreadable, not a known format,
// encrypted or damaged.
class OpenError : public Error {
public:
    using Error::Error;
};

// A cell address below 1 or beyond the sheet.
class AddressError : public Error {
public:
    using Error::Error;
};

// A cell value that cannot be turned into text, or a text that cannot be
// read as the kind of a cell value for comparison.
class ConversionError : public Error {
public:
    using Error::Error;
};

} // namespace sheet
