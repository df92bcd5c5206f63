#pragma once

// The divisor as the operator types it, checked before anything is opened.

#include <QLocale>
#include <QString>

namespace denominaciya {

struct Divisor {
    // Empty when the divisor can be used; otherwise the message that refuses it.
    QString error;
    // The number as the statements receive it: plain digits, "." and four
    // places ("2.5000"), whatever the operator's regional format.
    QString serverText;
    // The number in the operator's regional format, for the confirmation.
    QString shown;

    bool ok() const { return error.isEmpty(); }
};

// Reads `text` as a number in `locale`'s format (its decimal separator, group
// separators optional; a plain space stands for a non-breaking one). The
// divisor must be greater than 1 (0 cannot divide, a negative one turns every
// sign, one below 1 multiplies), at most four places after the separator (the
// places every amount has: the server would round a longer divisor to them)
// and below 100 000 000 000 (the amounts' fifteen digits).
Divisor checkDivisor(const QString& text, const QLocale& locale = QLocale::system());

} // namespace denominaciya
