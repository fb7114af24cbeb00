#include "common/TextFunctions.h"

#include <cmath>

#include <QStringList>

namespace {

// The first character of a word, keeping a surrogate pair whole.
qsizetype firstCharacterLength(const QString &word)
{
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
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        const qsizetype first = firstCharacterLength(word);
        word = word.left(first).toUpper() + word.mid(first).toLower();
    }
    return words.join(QLatin1Char(' '));
}

double TextFunctions::LeadingNumber(const QString &text)
{
    qsizetype position = 0;
    while (position < text.size() && (text.at(position) == QLatin1Char(' ') || text.at(position) == QLatin1Char('\t')))
        ++position;
    const qsizetype start = position;
    if (position < text.size() && (text.at(position) == QLatin1Char('-') || text.at(position) == QLatin1Char('+')))
        ++position;
    bool point = false;
    bool digits = false;
    for (; position < text.size(); ++position) {
        const QChar character = text.at(position);
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9'))
            digits = true;
        else if (character == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    return digits ? text.mid(start, position - start).toDouble() : 0.0;
}

qint64 TextFunctions::RoundHalfEven(double value)
{
    // The default rounding mode of the floating-point unit is to the nearest, halves to even.
    return qint64(std::nearbyint(value));
}
