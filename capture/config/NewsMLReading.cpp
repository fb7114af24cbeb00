#include "capture/config/NewsMLReading.h"

#include <QRegularExpression>

#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace newsmlreading {

namespace {

bool roundToInt16(double number, qint16 &value)
{
    if (!std::isfinite(number))
        return false;
    const double rounded = std::nearbyint(number); // the default rounding mode: halves to even
    if (rounded < -32768.0 || rounded > 32767.0)
        return false;
    value = qint16(rounded);
    return true;
}

// Locale-independent: the program runs with the user's locale, whose decimal mark may be a comma.
double parseNumber(std::string number)
{
    if (!number.empty() && number.front() == '+')
        number.erase(0, 1);
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return HUGE_VAL;
    return result.ec == std::errc() ? value : 0.0;
}

} // namespace

QString requiredAttribute(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node ? node.attribute(name) : pugi::xml_attribute();
    if (!attribute) {
        const QString element = node ? QString::fromUtf8(node.name()) : QStringLiteral("(no element)");
        throw ReadFailure{QStringLiteral("attribute '%1' missing on element '%2'")
                              .arg(QString::fromUtf8(name), element)};
    }
    return QString::fromUtf8(attribute.value());
}

qint16 wholeNumber(const QString &text)
{
    // Blanks, tabs and line breaks are passed over wherever they stand, then the longest number at the
    // start is taken: sign, digits, one decimal point, an exponent.
    std::string compact;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        compact += c.unicode() < 128 ? char(c.unicode()) : '?';
    }
    std::size_t at = 0;
    std::string number;
    if (at < compact.size() && (compact[at] == '+' || compact[at] == '-'))
        number += compact[at++];
    bool digits = false;
    while (at < compact.size() && std::isdigit(static_cast<unsigned char>(compact[at]))) {
        number += compact[at++];
        digits = true;
    }
    if (at < compact.size() && compact[at] == '.') {
        number += compact[at++];
        while (at < compact.size() && std::isdigit(static_cast<unsigned char>(compact[at]))) {
            number += compact[at++];
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (at + 1 < compact.size() && (compact[at] == 'E' || compact[at] == 'e' || compact[at] == 'D'
                                    || compact[at] == 'd')) {
        std::string exponent = "e";
        std::size_t next = at + 1;
        if (compact[next] == '+' || compact[next] == '-')
            exponent += compact[next++];
        bool exponentDigits = false;
        while (next < compact.size() && std::isdigit(static_cast<unsigned char>(compact[next]))) {
            exponent += compact[next++];
            exponentDigits = true;
        }
        if (exponentDigits)
            number += exponent;
    }
    qint16 value = 0;
    if (!roundToInt16(parseNumber(number), value))
        throw ReadFailure{QStringLiteral("number '%1' does not fit 16 bits").arg(text.trimmed())};
    return value;
}

bool toInt16(const QString &text, qint16 &value)
{
    static const QRegularExpression numberForm(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!numberForm.match(trimmed).hasMatch())
        return false;
    return roundToInt16(parseNumber(trimmed.toStdString()), value);
}

bool matchesPattern(const QString &text, const QString &pattern)
{
    // Greedy-free wildcard match with one back-track point, enough for "*" alone.
    qsizetype t = 0, p = 0, starAt = -1, resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starAt >= 0) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QDateTime toDate(const TimeStamp &stamp)
{
    return TimeFunctions::FromDateSerial(double(stamp.Day) + double(stamp.Seconds) / 86400.0, Qt::LocalTime);
}

bool logsReading()
{
    // The debug log's own rule: 0 writes nothing, -1 everything, else the levels up to it.
    const int level = GeneralFunctions::DebugLevel();
    return level == -1 || level >= dbmNormal;
}

} // namespace newsmlreading
