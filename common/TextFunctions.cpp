/*
 * Cleans up text and reads numbers out of it, without state, so the functions can be called in any
 * order. Number reading rests on LeadingNumber, which drops white space, takes either the prefixed
 * whole-number path or the decimal one, and answers 0 instead of failing; WholeLeadingNumber only
 * rounds and limits its result.
 */
#include "common/TextFunctions.h"

#include <cmath>

#include <QStringList>

namespace {

// The first character of a word, keeping a surrogate pair whole.
qsizetype firstCharacterLength(const QString &word)
{
    // A character outside the basic plane takes two QChars; cutting between them would leave two
    // broken halves to convert.
    if (word.size() >= 2 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate())
        return 2;
    return word.isEmpty() ? 0 : 1;
}

} // namespace

QString TextFunctions::ConvertText(const QString &text, bool forStorage, bool keepLineEnds)
{
    Q_UNUSED(forStorage)
    Q_UNUSED(keepLineEnds)
    return text;
}

QString TextFunctions::TrimSpaces(const QString &text)
{
    // For a text of blanks only, first runs up to last and the result is empty.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

QString TextFunctions::ProperCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Repeated blanks give empty words here, and joining puts the same number of blanks back.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        const qsizetype first = firstCharacterLength(word);
        word = word.left(first).toUpper() + word.mid(first).toLower();
    }
    return words.join(QLatin1Char(' '));
}

double TextFunctions::LeadingNumber(const QString &text)
{
    QString compact;
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            compact += c;
    const auto isAsciiDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };

    if (compact.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)
        || compact.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const int base = compact.at(1).toUpper() == QLatin1Char('H') ? 16 : 8;
        qint64 value = 0;
        // At most 16 digits: the value stays within 64 bits.
        for (qsizetype i = 2; i < compact.size() && i < 18; ++i) {
            // The digit is read as hexadecimal for both bases and then compared with the base:
            // "&O178" gives 1, then 1 * 8 + 7 = 15, and stops at the 8.
            const int digit = QStringView(compact).mid(i, 1).toInt(nullptr, 16);
            const bool isDigit = isAsciiDigit(compact.at(i))
                                 || (base == 16 && QLatin1String("abcdefABCDEF").contains(compact.at(i)));
            if (!isDigit || digit >= base)
                break;
            value = value * base + digit;
        }
        return double(value);
    }

    qsizetype end = 0;
    if (end < compact.size() && (compact.at(end) == QLatin1Char('+') || compact.at(end) == QLatin1Char('-')))
        ++end;
    bool digits = false;
    bool point = false;
    for (; end < compact.size(); ++end) {
        const QChar c = compact.at(end);
        if (isAsciiDigit(c))
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    // A lone sign or point has no digit and counts as no number.
    if (!digits)
        return 0;
    QString number = compact.left(end);
    if (end < compact.size() && (compact.at(end).toUpper() == QLatin1Char('E') || compact.at(end).toUpper() == QLatin1Char('D'))) {
        qsizetype exponentEnd = end + 1;
        if (exponentEnd < compact.size()
            && (compact.at(exponentEnd) == QLatin1Char('+') || compact.at(exponentEnd) == QLatin1Char('-')))
            ++exponentEnd;
        const qsizetype firstDigit = exponentEnd;
        while (exponentEnd < compact.size() && isAsciiDigit(compact.at(exponentEnd)))
            ++exponentEnd;
        if (exponentEnd > firstDigit)
            number += QLatin1Char('e') + compact.mid(end + 1, exponentEnd - end - 1);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // A number too large for a double, such as "1e999", gives 0 rather than infinity.
    return ok && std::isfinite(value) ? value : 0;
}

qint64 TextFunctions::WholeLeadingNumber(const QString &text)
{
    const double value = std::nearbyint(LeadingNumber(text));
    // The limit lies just inside the qint64 range, because converting a double beyond that range
    // is undefined.
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return qint64(value);
}

qint64 TextFunctions::RoundHalfEven(double value)
{
    // The default rounding mode of the floating-point unit is to the nearest, halves to even.
    return qint64(std::nearbyint(value));
}
