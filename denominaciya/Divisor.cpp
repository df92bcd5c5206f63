#include "Divisor.h"

#include "Texts.h"

#include <cmath>

namespace denominaciya {

namespace {
constexpr double kLimit = 1e11;
}

Divisor checkDivisor(const QString& text, const QLocale& locale) {
    Divisor d;
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        d.error = kDivisorMissing;
        return d;
    }
    bool ok = false;
    const double value = locale.toDouble(typed, &ok);
    if (!ok || !std::isfinite(value)) {
        d.error = kDivisorNotANumber.arg(typed, locale.toString(2.5));
        return d;
    }
    if (!(value > 1)) {
        d.error = kDivisorNotAboveOne.arg(typed);
        return d;
    }
    if (value >= kLimit) {
        d.error = kDivisorTooLarge.arg(typed);
        return d;
    }
    // Four places are all the statements use; a number that does not read back
    // the same from them has more.
    d.serverText = QString::number(value, 'f', 4);
    if (d.serverText.toDouble() != value) {
        d.error = kDivisorTooManyPlaces.arg(typed);
        d.serverText.clear();
        return d;
    }
    d.shown = locale.toString(value, 'f', QLocale::FloatingPointShortest);
    return d;
}

} // namespace denominaciya
