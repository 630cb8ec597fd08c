#pragma once

#include <QtGlobal>

// Whole-number division that rounds a half to the even neighbour, as a VAT split and the federation's
// points are rounded: exact on integers, never on a binary fraction.
namespace Rounding {

__extension__ typedef __int128 Wide;

// num / den rounded to a whole number, halves to the even neighbour; den above 0.
inline qint64 HalfEven(Wide num, Wide den) {
    Wide q = num / den;
    Wide r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    if (2 * r > den || (2 * r == den && q % 2 != 0))
        q += 1;
    return qint64(q);
}

} // namespace Rounding
