/*
 * Turns the texts and time records of a news document into checked values: 16-bit numbers, local
 * date-times, wildcard matches and status words. Both number readers go through parseNumber and
 * roundToInt16 and so share one rounding and range rule; wholeNumber takes a leading number and
 * throws on overflow, while toInt16 demands that the whole text be a number and returns false.
 * Both date conversions use one time zone cached per thread and take another route when that zone
 * is invalid.
 */
#include "capture/config/NewsMLReading.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace newsmlreading {

namespace {

bool roundToInt16(double number, qint16 &value)
{
    // An overflowing number arrives from parseNumber as HUGE_VAL and is turned away here, before
    // the cast.
    if (!std::isfinite(number))
        return false;
    const double rounded = std::nearbyint(number); // the default rounding mode: halves to even
    // The range is tested after rounding: 32767.4 passes as 32767, while 32767.5 becomes 32768 and
    // fails.
    if (rounded < -32768.0 || rounded > 32767.0)
        return false;
    value = qint16(rounded);
    return true;
}

// Locale-independent: the program runs with the user's locale, whose decimal mark may be a comma.
double parseNumber(std::string number)
{
    // std::from_chars takes a minus sign but no plus sign.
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
        // A character outside ASCII becomes '?', which ends the number there; cut down to one byte
        // it could pass for a digit.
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
    // A lone sign or decimal point is no number, so "-." gives 0 and not a failure.
    if (!digits)
        return 0;
    // D is accepted as an exponent mark too but written as "e", which std::from_chars understands:
    // "1 2.5D1x" is read as 12.5e1, giving 125. A mark without digits after it is dropped, so
    // "12E" gives 12.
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
    // Digits may be missing on one side of the point, as in "5." or ".5", but not on both. Inner
    // blanks fail here: "1 2" is refused, although wholeNumber reads it as 12.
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
        // The star is tested before the literal comparison, so a "*" in the text cannot use up the
        // pattern's star as an ordinary character.
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starAt >= 0) {
            // The latest star swallows one more character and matching resumes behind it. For
            // "a*bc" on "abbc", the second b fails against c, the star takes the first b, and "bc"
            // then matches the rest.
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the end may stand for nothing; any other leftover pattern character makes the
    // match fail.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

namespace {

// The local time zone, loaded when first needed and again only when $TZ changes; invalid when the system
// names no zone that Qt knows.
struct LocalZone
{
    std::optional<std::string> loadedFor;   // $TZ when loaded (none: unset)
    QTimeZone zone;
    // The last conversion, as the items of one document mostly carry one date.
    qint64 lastUtc = 0;
    int lastOffset = 0;
    // Needed because a lastUtc of 0 is itself a real moment, the start of 1970.
    bool hasLast = false;
};

LocalZone &localZone()
{
    // Each thread has its own zone and cached offset, so no lock is needed.
    thread_local std::optional<LocalZone> local;
    const char *tz = std::getenv("TZ");
    // An unset TZ and an empty one count as different. The has_value test must stand before the
    // text comparison, which reads loadedFor as a set value.
    if (!local || local->loadedFor.has_value() != (tz != nullptr) || (tz && *local->loadedFor != tz)) {
        // Starting afresh also drops the cached offset, which belonged to the former zone.
        local.emplace();
        local->zone = QTimeZone::systemTimeZone();
        if (tz)
            local->loadedFor = std::string(tz);
    }
    return *local;
}

QDateTime fromSerial(const TimeStamp &stamp, Qt::TimeSpec timeSpec)
{
    // The seconds become a fraction of the day: 43200 seconds add 0.5.
    return TimeFunctions::FromDateSerial(double(stamp.Day) + double(stamp.Seconds) / 86400.0, timeSpec);
}

} // namespace

QDateTime toDate(const TimeStamp &stamp)
{
    const QTimeZone &zone = localZone().zone;
    if (!zone.isValid())
        return fromSerial(stamp, Qt::LocalTime);
    // Read as UTC first, so that no zone rule shifts the fields; the same date and clock time are
    // then placed in the local zone.
    const QDateTime wallClock = fromSerial(stamp, Qt::UTC);
    return wallClock.isValid() ? QDateTime(wallClock.date(), wallClock.time(), zone) : wallClock;
}

TimeStamp utcToLocal(const TimeStamp &stamp)
{
    const QDateTime utc = fromSerial(stamp, Qt::UTC);
    if (!utc.isValid())
        return stamp;
    LocalZone &local = localZone();
    if (!local.zone.isValid())
        return TimeFunctions::ToTimeStamp(TimeFunctions::UtcToLocal(utc));
    const qint64 seconds = utc.toSecsSinceEpoch();
    // The offset is kept for one exact second, so a different time looks it up again and may fall
    // on the other side of a clock change.
    if (!local.hasLast || local.lastUtc != seconds) {
        local.lastOffset = local.zone.offsetFromUtc(utc);
        local.lastUtc = seconds;
        local.hasLast = true;
    }
    // The clock fields are now local although the value is still labelled UTC: with an offset of
    // 3600, 12:00 becomes 13:00.
    return TimeFunctions::ToTimeStamp(utc.addSecs(local.lastOffset));
}

bool logsReading()
{
    // The debug log's own rule: 0 writes nothing, -1 everything, else the levels up to it.
    const int level = GeneralFunctions::DebugLevel();
    return level == -1 || level >= dbmNormal;
}

QString withdrawingStatus(const QString &status)
{
    const QString lower = status.trimmed().toLower();
    // The later separator wins, as an address holds both kinds. With neither, cut is -1 and the
    // whole bare word is kept.
    const qsizetype cut = std::max(lower.lastIndexOf(QLatin1Char(':')), lower.lastIndexOf(QLatin1Char('/')));
    const QString word = lower.mid(cut + 1);
    return word == QLatin1String("canceled") || word == QLatin1String("cancelled") || word == QLatin1String("withheld")
               ? word
               : QString();
}

} // namespace newsmlreading
