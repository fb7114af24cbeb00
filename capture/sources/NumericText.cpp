/*
 * Removes the blanks, then reads either a prefixed hexadecimal or octal number or the longest
 * decimal beginning of what is left. Blanks go even from between digits, so "1 234" reads as 1234,
 * and whatever follows the number is ignored.
 */
#include "capture/sources/NumericText.h"

#include <cmath>

double NumericValue(const QString &text)
{
    QString compact;
    for (const QChar c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            compact += c;
    if (compact.startsWith(QStringLiteral("&H"), Qt::CaseInsensitive)
        || compact.startsWith(QStringLiteral("&O"), Qt::CaseInsensitive)) {
        const int base = compact.at(1).toUpper() == 'H' ? 16 : 8;
        qint64 value = 0;
        // The limit of 18 counts the two prefix characters, so at most 16 digits are read. "&H1F"
        // gives 1 * 16 + 15 = 31, and "&O19" stops at the 9 and gives 1.
        for (qsizetype i = 2; i < compact.size() && i < 18; ++i) {
            const int digit = QString(compact.at(i)).toInt(nullptr, 16);
            const bool isDigit = compact.at(i).isDigit() || (base == 16 && QString("abcdefABCDEF").contains(compact.at(i)));
            if (!isDigit || digit >= base)
                break;
            value = value * base + digit;
        }
        return double(value);
    }
    qsizetype end = 0;
    if (end < compact.size() && (compact.at(end) == '+' || compact.at(end) == '-'))
        ++end;
    bool digits = false;
    bool point = false;
    // A second point ends the number: "1.2.3" reads as 1.2.
    while (end < compact.size()) {
        const QChar c = compact.at(end);
        if (c.isDigit() && c.unicode() < 128)
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            break;
        ++end;
    }
    if (!digits)
        return 0;
    QString number = compact.left(end);
    if (end < compact.size() && (compact.at(end).toUpper() == 'E' || compact.at(end).toUpper() == 'D')) {
        qsizetype exponentEnd = end + 1;
        if (exponentEnd < compact.size() && (compact.at(exponentEnd) == '+' || compact.at(exponentEnd) == '-'))
            ++exponentEnd;
        const qsizetype firstDigit = exponentEnd;
        while (exponentEnd < compact.size() && compact.at(exponentEnd).isDigit() && compact.at(exponentEnd).unicode() < 128)
            ++exponentEnd;
        if (exponentEnd > firstDigit)
            number += 'e' + compact.mid(end + 1, exponentEnd - end - 1);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

qint64 WholeNumericValue(const QString &text)
{
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    const double value = std::nearbyint(NumericValue(text));
    // The bounds lie just inside the range of qint64, because converting a double beyond it is
    // undefined; such a number gives 0.
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return qint64(value);
}
