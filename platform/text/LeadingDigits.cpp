/*
 * Reads a number off the front of a text in one pass, stopping at the first character that does
 * not fit.
 */
#include "LeadingDigits.h"

#include <limits>

namespace platform {

qint64 leadingDigits(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr qint64 ceiling = std::numeric_limits<qint64>::max();
    qint64 number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // Tested before multiplying, so nothing overflows: 922337203685477580 followed by 8
        // exceeds the bound and becomes the ceiling, where further digits leave it.
        number = number > (ceiling - digit) / 10 ? ceiling : number * 10 + digit;
    }
    return negative ? -number : number;
}

} // namespace platform
