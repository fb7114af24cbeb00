/*
 * Converts moments between QDateTime, the day-and-seconds TimeStamp, date serials and text. Stamps
 * and serials count days from the same zero day, which ties the conversions together. Absent
 * stamps pass through the arithmetic unchanged, and invalid dates give an empty or invalid result
 * instead of an error. FormatDate first tries the named formats; any other format is split into
 * tokens, which are then written one by one, with a look at neighbouring tokens where a letter has
 * two meanings.
 */
#include "common/TimeFunctions.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr qint64 kMsecsPerDay = 86400000;

// Day 0 is 30 December 1899, so 1 January 1900 is day 2. Changing it would shift every stamp and
// serial already stored.
const QDate &zeroDay()
{
    static const QDate day(1899, 12, 30);
    return day;
}

// One part at -1 is enough to mark a stamp as absent, which means that day -1, 29 December 1899,
// cannot be told from no date.
bool isAbsent(const TimeStamp &stamp)
{
    return stamp.Day == -1 || stamp.Seconds == -1;
}

// The clock readings of a stamp as a local or UTC date (seconds rounded to the millisecond).
QDateTime stampToDate(const TimeStamp &stamp, Qt::TimeSpec timeSpec)
{
    // Day and seconds are joined before they are split again, so seconds that round up to a full
    // 86400 carry into the next day instead of giving an invalid time.
    qint64 msecs = qint64(stamp.Day) * kMsecsPerDay + qRound64(double(stamp.Seconds) * 1000.0);
    // Integer division cuts towards zero, but the day has to be rounded down. At -1 millisecond
    // this gives day -1, and the next line leaves 86399999, the last millisecond of that day.
    const qint64 days = msecs >= 0 ? msecs / kMsecsPerDay : -((-msecs + kMsecsPerDay - 1) / kMsecsPerDay);
    msecs -= days * kMsecsPerDay;
    return QDateTime(zeroDay().addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)), timeSpec);
}

QLocale localeFor(enDateLanguage language)
{
    // Any language but the system's uses the C locale, whose English names do not vary with the
    // user's settings.
    return language == dlSystem ? QLocale::system() : QLocale::c();
}

// The named formats, in Qt's own pattern language. English ones are fixed, so file formats never
// depend on the machine.
enum class Named { ShortDate, LongDate, MediumDate, LongTime, MediumTime, ShortTime };

QString namedPattern(Named which, enDateLanguage language)
{
    const QLocale locale = localeFor(language);
    switch (which) {
    case Named::ShortDate:
        return language == dlSystem ? locale.dateFormat(QLocale::ShortFormat) : QStringLiteral("M/d/yyyy");
    case Named::LongDate:
        return language == dlSystem ? locale.dateFormat(QLocale::LongFormat) : QStringLiteral("dddd, MMMM d, yyyy");
    case Named::MediumDate:
        // The same pattern serves both languages; only the month name follows the locale.
        return QStringLiteral("dd-MMM-yy");
    case Named::LongTime:
        if (language == dlSystem) {
            // Qt's long time format ends with the zone name, which a time of day does not carry.
            QString pattern = locale.timeFormat(QLocale::LongFormat);
            pattern.remove(QLatin1Char('t'));
            // Taking out the zone letter can leave a blank at the end, which trimming removes.
            return pattern.trimmed();
        }
        return QStringLiteral("h:mm:ss AP");
    case Named::MediumTime:
        return QStringLiteral("hh:mm AP");
    case Named::ShortTime:
        return QStringLiteral("HH:mm");
    }
    return QString();
}

QString formatNamed(const QDateTime &date, Named which, enDateLanguage language)
{
    const QLocale locale = localeFor(language);
    const QString pattern = namedPattern(which, language);
    // Time patterns get only the time and date patterns only the date, so neither half can leak
    // into the other's text.
    if (which == Named::LongTime || which == Named::MediumTime || which == Named::ShortTime)
        return locale.toString(date.time(), pattern);
    return locale.toString(date.date(), pattern);
}

QString generalDate(const QDateTime &date, enDateLanguage language)
{
    // Midnight is tested first, so the zero day at midnight shows as a date ("12/30/1899" in
    // English) and not as an empty-looking time. On that day any other time appears alone.
    if (date.time().msecsSinceStartOfDay() == 0)
        return formatNamed(date, Named::ShortDate, language);
    if (date.date() == zeroDay())
        return formatNamed(date, Named::LongTime, language);
    return formatNamed(date, Named::ShortDate, language) + QLatin1Char(' ')
           + formatNamed(date, Named::LongTime, language);
}

struct Token
{
    // The kind decides which members count: letter and count for Code, text for the other two.
    enum Kind { Literal, Code, AmPm } kind = Literal;
    QChar letter;        // lower-case code letter
    int count = 0;       // run length of the code
    QString text;        // literal text, or the AM/PM form as written
};

QList<Token> tokenize(const QString &format)
{
    // These forms are looked for before the code letters; otherwise the M in "AM/PM" would be read
    // as a month or minute code. "hh:nn AM/PM" becomes h twice, ":", n twice, a blank and the
    // AM/PM token.
    static const QStringList ampmForms = {QStringLiteral("AM/PM"), QStringLiteral("A/P"), QStringLiteral("AMPM")};
    static const QString codeLetters = QStringLiteral("dmyhnsqwct");
    QList<Token> tokens;
    const auto literal = [&tokens](const QString &text) {
        if (!tokens.isEmpty() && tokens.last().kind == Token::Literal)
            tokens.last().text += text;
        else
            tokens.append(Token{Token::Literal, {}, 0, text});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype close = format.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is never closed takes the rest of the format as literal text.
            const qsizetype end = close < 0 ? format.size() : close;
            literal(format.mid(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            // The character after a backslash is literal even if it is a code letter; a backslash
            // at the very end is dropped.
            if (i + 1 < format.size())
                literal(format.mid(i + 1, 1));
            i += 2;
            continue;
        }
        bool matchedAmPm = false;
        for (const QString &form : ampmForms) {
            if (format.mid(i, form.size()).compare(form, Qt::CaseInsensitive) == 0) {
                tokens.append(Token{Token::AmPm, {}, 0, format.mid(i, form.size())});
                i += form.size();
                matchedAmPm = true;
                break;
            }
        }
        if (matchedAmPm)
            continue;
        const QChar letter = c.toLower();
        if (codeLetters.contains(letter)) {
            qsizetype run = 1;
            // Upper and lower case count as one run, so "Dd" is the two-letter day code.
            while (i + run < format.size() && format.at(i + run).toLower() == letter)
                ++run;
            // Only exactly five t's are a code; shorter or longer runs are copied as text.
            if (letter == QLatin1Char('t') && run != 5) {
                literal(format.mid(i, run));
            } else {
                tokens.append(Token{Token::Code, letter, int(run), {}});
            }
            i += run;
            continue;
        }
        literal(QString(c));
        ++i;
    }
    return tokens;
}

QString two(int number)
{
    // Pads but never cuts, so a number with more digits stays whole.
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

QString ampmText(const QString &form, bool pm, const QLocale &locale)
{
    if (form.size() == 3) {   // A/P or a/p: the first letter in the case written
        const QChar letter = pm ? form.at(2) : form.at(0);
        return QString(letter);
    }
    // Only this form takes its texts from the locale; the slashed forms give back the letters
    // written in the format.
    if (form.compare(QStringLiteral("AMPM"), Qt::CaseInsensitive) == 0)
        return pm ? locale.pmText() : locale.amText();
    const QString text = pm ? form.mid(3, 2) : form.left(2);   // AM/PM or am/pm as written
    return text;
}

} // namespace

TimeStamp TimeFunctions::ToTimeStamp(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // Takes the clock reading of the date in its own time zone, without converting. Seconds are
    // held as a float, so late in the day they resolve only to 1/128 second.
    return TimeStamp{qint32(zeroDay().daysTo(date.date())), float(date.time().msecsSinceStartOfDay() / 1000.0)};
}

TimeStamp TimeFunctions::AddSeconds(const TimeStamp &stamp, double seconds)
{
    if (isAbsent(stamp))
        return stamp;
    const double total = double(stamp.Seconds) + seconds;
    // Rounding down also handles steps into the past: 3600 seconds less 7200 makes -3600, which is
    // -1 day and 82800 seconds, 23:00 of the day before.
    const double days = std::floor(total / 86400.0);
    return TimeStamp{qint32(stamp.Day + qint64(days)), float(total - days * 86400.0)};
}

TimeStamp TimeFunctions::StampToUtc(const TimeStamp &stamp, int flags)
{
    Q_UNUSED(flags)
    if (isAbsent(stamp))
        return stamp;
    // The stamp is read as local time, so the offset applied is the one in force at that moment,
    // not the current one.
    return ToTimeStamp(stampToDate(stamp, Qt::LocalTime).toUTC());
}

TimeStamp TimeFunctions::ParseIsoTime(const QString &text)
{
    // Only the date is required. Seconds, a fraction after a point or comma, and a zone are
    // optional, and a zone may follow a bare date.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{2})-(\\d{2})(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
        "\\s*(Z|z|[+-]\\d{2}:?\\d{2})?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Groups that took no part in the match are empty and read as 0, so a bare date means
    // midnight.
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // The pattern accepts any two digits, so 24:00 and a 60th second are turned away here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return {};
    double seconds = hour * 3600.0 + minute * 60.0 + second;
    // Putting "0." in front keeps leading zeros meaningful: "5" is half a second, "05" a
    // twentieth.
    if (!match.captured(7).isEmpty())
        seconds += (QStringLiteral("0.") + match.captured(7)).toDouble();
    TimeStamp stamp{qint32(zeroDay().daysTo(date)), float(seconds)};
    const QString zone = match.captured(8);
    // A single letter Z needs no shift, and a text without a zone is kept as it reads.
    if (zone.size() > 1) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int offsetMinutes = digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt();
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        // The offset is subtracted to reach UTC: 10:30+02:00 has 120 minutes, so 7200 seconds come
        // off and 08:30 remains. AddSeconds moves the day if midnight is crossed.
        stamp = AddSeconds(stamp, -sign * offsetMinutes * 60.0);
    }
    return stamp;
}

QString TimeFunctions::TimeText(double seconds, int code)
{
    // Written as a negated comparison so that NaN becomes 0 along with negative values.
    if (!(seconds > 0))
        seconds = 0;
    // Code 1 cuts to the minute, while the others round. 3599.6 seconds gives "00:59" with code 1,
    // "00:59:59.600" with code 3 and "01:00:00" otherwise.
    qint64 msecs = code == 3 ? qRound64(seconds * 1000.0)
                 : code == 1 ? qint64(std::floor(seconds / 60.0)) * 60000
                             : qRound64(seconds) * 1000;
    // A time of day wraps at midnight; QTime could not hold a full 24 hours, which rounding alone
    // can produce.
    msecs %= kMsecsPerDay;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(msecs));
    QString text = two(time.hour()) + QLatin1Char(':') + two(time.minute());
    if (code == 1)
        return text;
    text += QLatin1Char(':') + two(time.second());
    if (code == 3)
        text += QLatin1Char('.') + QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
    return text;
}

QString TimeFunctions::DurationText(double seconds, int style)
{
    if (!(seconds > 0))
        seconds = 0;
    // Unlike TimeText, a duration does not wrap. This style has no hours, so the minutes keep
    // growing: 3725 seconds gives "62:05". Rounding comes before the split, so 59.6 gives "1:00"
    // and never "0:60".
    if (style == 3) {
        const qint64 whole = qRound64(seconds);
        return QString::number(whole / 60) + QLatin1Char(':') + two(int(whole % 60));
    }
    if (style == 2) {
        const qint64 whole = qRound64(seconds);
        return QString::number(whole / 3600) + QLatin1Char(':') + two(int(whole / 60 % 60)) + QLatin1Char(':')
               + two(int(whole % 60));
    }
    // Working in tenths lets a rounded-up tenth carry into the seconds. 3661.25 becomes 36613
    // tenths and prints "1:01:01.3".
    const qint64 tenths = qRound64(seconds * 10);
    const qint64 whole = tenths / 10;
    return QString::number(whole / 3600) + QLatin1Char(':') + two(int(whole / 60 % 60)) + QLatin1Char(':')
           + two(int(whole % 60)) + QLatin1Char('.') + QString::number(tenths % 10);
}

QDateTime TimeFunctions::UtcNow()
{
    return QDateTime::currentDateTimeUtc();
}

QDateTime TimeFunctions::LocalToUtc(const QDateTime &date)
{
    if (!date.isValid())
        return date;
    return date.toUTC();
}

QDateTime TimeFunctions::UtcToLocal(const QDateTime &date)
{
    if (!date.isValid())
        return date;
    // A date marked as local is taken to be a UTC reading that lacks its mark: the clock reading
    // is kept, marked UTC and only then converted. The result is marked local itself, so
    // converting it again would shift it a second time.
    if (date.timeSpec() == Qt::LocalTime)
        return QDateTime(date.date(), date.time(), Qt::UTC).toLocalTime();
    return date.toLocalTime();
}

QDateTime TimeFunctions::ZeroDate()
{
    return QDateTime(zeroDay(), QTime(0, 0), Qt::LocalTime);
}

std::optional<double> TimeFunctions::ToDateSerial(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    const double days = double(zeroDay().daysTo(date.date()));
    const double fraction = date.time().msecsSinceStartOfDay() / double(kMsecsPerDay);
    // Before the zero day the fraction still tells the time of day but is written away from zero:
    // 29 December 1899 at 06:00 is -1.25 and at 18:00 -1.75. Negative serials therefore do not
    // sort in time order within a day.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime TimeFunctions::FromDateSerial(double serial, Qt::TimeSpec timeSpec)
{
    // This coarse limit keeps the conversions to whole numbers in range; the year test below sets
    // the real bounds.
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6)
        return {};
    // Cutting towards zero and taking the fraction without its sign undoes ToDateSerial: -1.25
    // gives day -1 and 06:00. Both 0.25 and -0.25 mean 06:00 on the zero day.
    qint64 days = qint64(std::trunc(serial));
    qint64 msecs = qRound64(std::fabs(serial - double(days)) * double(kMsecsPerDay));
    // A fraction that rounds up to a whole day moves on to the next whole serial, away from zero,
    // because QTime cannot hold 24 hours.
    if (msecs >= kMsecsPerDay) {
        msecs = 0;
        days += serial < 0 ? -1 : 1;
    }
    const QDate date = zeroDay().addDays(days);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)), timeSpec);
}

QString TimeFunctions::FormatDate(const QDateTime &date, const QString &format, enDateLanguage language)
{
    if (!date.isValid())
        return QString();
    const QLocale locale = localeFor(language);
    const QString name = format.trimmed();
    // Names are compared before the format is split, since "Short Date" would otherwise be read as
    // codes for seconds, hours and so on. The trimmed text serves only these names; blanks around
    // other formats are kept.
    const auto is = [&name](const char *named) { return name.compare(QLatin1String(named), Qt::CaseInsensitive) == 0; };
    if (is("General Date"))
        return generalDate(date, language);
    if (is("Long Date"))
        return formatNamed(date, Named::LongDate, language);
    if (is("Medium Date"))
        return formatNamed(date, Named::MediumDate, language);
    if (is("Short Date"))
        return formatNamed(date, Named::ShortDate, language);
    if (is("Long Time"))
        return formatNamed(date, Named::LongTime, language);
    if (is("Medium Time"))
        return formatNamed(date, Named::MediumTime, language);
    if (is("Short Time"))
        return formatNamed(date, Named::ShortTime, language);

    const QList<Token> tokens = tokenize(format);
    // Found in a pass of its own because the AM/PM mark usually stands after the hour that it
    // changes.
    bool twelveHour = false;
    for (const Token &token : tokens)
        twelveHour = twelveHour || token.kind == Token::AmPm;

    const QDate day = date.date();
    const QTime time = date.time();
    const bool pm = time.hour() >= 12;
    // An m or mm right after an hour, or right before seconds, stands for minutes; literals between
    // them do not count.
    const auto minutesAt = [&tokens](qsizetype index) {
        // Looks back to the nearest code only. In "yyyy-mm-dd hh:mm" the first mm finds y and goes
        // on to the test below, while the second finds h and means minutes.
        for (qsizetype i = index - 1; i >= 0; --i) {
            if (tokens.at(i).kind == Token::Code) {
                if (tokens.at(i).letter == QLatin1Char('h'))
                    return true;
                break;
            }
        }
        // The next code alone decides here: "mm:ss" is minutes, "mm/dd" a month.
        for (qsizetype i = index + 1; i < tokens.size(); ++i) {
            if (tokens.at(i).kind == Token::Code)
                return tokens.at(i).letter == QLatin1Char('s');
        }
        return false;
    };

    QString result;
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        const Token &token = tokens.at(index);
        if (token.kind == Token::Literal) {
            result += token.text;
            continue;
        }
        if (token.kind == Token::AmPm) {
            result += ampmText(token.text, pm, locale);
            continue;
        }
        const int n = token.count;
        switch (token.letter.toLatin1()) {
        case 'd':
            if (n == 1) result += QString::number(day.day());
            else if (n == 2) result += two(day.day());
            else if (n == 3) result += locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4) result += locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
            else if (n == 5) result += formatNamed(date, Named::ShortDate, language);
            else result += formatNamed(date, Named::LongDate, language);
            break;
        case 'm':
            // Three or more m's are always a month name, whatever stands beside them.
            if (n <= 2 && minutesAt(index))
                result += n == 1 ? QString::number(time.minute()) : two(time.minute());
            else if (n == 1) result += QString::number(day.month());
            else if (n == 2) result += two(day.month());
            else if (n == 3) result += locale.monthName(day.month(), QLocale::ShortFormat);
            else result += locale.monthName(day.month(), QLocale::LongFormat);
            break;
        case 'y':
            // A single y is the day of the year, so 1 February gives 32.
            if (n == 1) result += QString::number(day.dayOfYear());
            else if (n == 2) result += two(day.year() % 100);
            else result += QString::number(day.year()).rightJustified(4, QLatin1Char('0'));
            break;
        case 'h': {
            int hour = time.hour();
            if (twelveHour) {
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            result += n == 1 ? QString::number(hour) : two(hour);
            break;
        }
        case 'n':
            result += n == 1 ? QString::number(time.minute()) : two(time.minute());
            break;
        case 's':
            result += n == 1 ? QString::number(time.second()) : two(time.second());
            break;
        case 'q':
            // May is (5 - 1) / 3 + 1 = 2, the second quarter.
            result += QString::number((day.month() - 1) / 3 + 1);
            break;
        // A single w turns Qt's Monday 1 to Sunday 7 into Sunday 1 to Saturday 7. Longer runs give
        // the ISO week, which in early January can still belong to the previous year.
        case 'w':
            if (n == 1) result += QString::number(day.dayOfWeek() % 7 + 1);   // Sunday is 1
            else result += QString::number(day.weekNumber());
            break;
        case 'c':
            result += generalDate(date, language);
            break;
        case 't':
            result += formatNamed(date, Named::LongTime, language);
            break;
        default:
            break;
        }
    }
    return result;
}
