/*
 * Cuts one value out of a text by position and markers (GetField), lays a value into a text by
 * similar settings (SetField), and keeps those settings in an INI file. Reading narrows the text
 * by table cell, line, column and prefix, in that order, then bounds it by length and suffix and
 * cleans what is left. Writing formats the value, pads it and overwrites its place on the wanted
 * line. Prefix, suffix and pad are held raw for the file and decoded for use; their setters keep
 * the two forms in step. GetField also records where the last value stood, so it changes the
 * object.
 */
#include "capture/config/cTextField.h"

#include "common/HtmlToText.h"
#include "common/TextFunctions.h"
#include "capture/config/TextProcedures.h"
#include "common/TimeFunctions.h"
#include "common/TimeStamp.h"
#include "platform/ini/IniFile.h"

#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kDefaultPad = QStringLiteral(" ");

// Fills text on the right with pad (repeated, cut to fit) up to width; a longer text stays whole, so a
// value is never shortened by the layout writer. An empty pad counts as one blank: a pad that decodes to
// nothing must not stall the fill.
QString padRight(const QString &text, qsizetype width, const QString &pad)
{
    if (text.size() >= width)
        return text;
    const QString fill = pad.isEmpty() ? kDefaultPad : pad;
    QString result = text;
    result.reserve(width);
    // The last pad may overshoot, hence the cut: "AB" to width 5 with pad "-=" grows to "AB-=-="
    // and ends as "AB-=-".
    while (result.size() < width)
        result += fill;
    result.truncate(width);
    return result;
}

// A number in a pattern of "0" (digit always shown), "#" (digit when needed), "." and "," (thousands);
// other characters are copied where they stand before or after the digits. Only the first ";" section
// applies; a negative number gets "-" in front.
QString formatNumber(double value, const QString &pattern)
{
    const QString section = pattern.section(QLatin1Char(';'), 0, 0);
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return section;
    const QString digits = section.mid(first, last - first + 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString wholePart = point < 0 ? digits : digits.left(point);
    const QString fractionPart = point < 0 ? QString() : digits.mid(point + 1);
    const int decimals = int(fractionPart.count(QLatin1Char('0')) + fractionPart.count(QLatin1Char('#')));
    const int minimumWhole = int(wholePart.count(QLatin1Char('0')));
    const bool grouped = wholePart.contains(QLatin1Char(','));

    // Rounds to all decimal places in the pattern, optional ones included, and leaves the sign for
    // the end. With "#,##0.00", 1234.5 is "1234.50" here and "1,234.50" after grouping.
    QString number = QString::number(std::fabs(value), 'f', decimals);
    QString whole = number.section(QLatin1Char('.'), 0, 0);
    QString fraction = number.section(QLatin1Char('.'), 1, 1);
    if (whole == QLatin1String("0") && minimumWhole == 0)
        whole.clear();
    while (whole.size() < minimumWhole)
        whole.prepend(QLatin1Char('0'));
    // Zeros were added first so that they are grouped too: 5 in "0,000" becomes "0005", then
    // "0,005". Stopping above 0 avoids a leading comma in a number such as 123456.
    if (grouped) {
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    }
    // Trailing optional digits ("#") are dropped when they are zeros.
    const int requiredDecimals = int(fractionPart.count(QLatin1Char('0')));
    // With "0.0#", 2.5 is first "2.50" and ends as "2.5", while 2 stops at "2.0" because of the
    // required place.
    while (fraction.size() > requiredDecimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString formatted = whole;
    // The point goes when its optional digits have all gone, so 3 in "0.##" is "3"; a pattern with
    // nothing behind its point keeps it.
    if (point >= 0 && (!fraction.isEmpty() || requiredDecimals > 0 || fractionPart.isEmpty()))
        formatted += QLatin1Char('.') + fraction;
    const bool nonZero = std::any_of(formatted.cbegin(), formatted.cend(),
                                     [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    // The sign follows the digits shown: -0.001 in "0.00" rounds to "0.00" and gets no minus.
    if (value < 0 && nonZero)
        formatted.prepend(QLatin1Char('-'));
    return section.left(first) + formatted + section.mid(last + 1);
}

QDateTime dateOf(const QVariant &value)
{
    // A bare time has no day, so it is set on the zero date, and a floating-point number counts as
    // a date serial. Other types go through Qt's conversion, which can give an invalid date;
    // SetField checks for that.
    if (value.metaType().id() == QMetaType::QTime)
        return QDateTime(TimeFunctions::ZeroDate().date(), value.toTime());
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
        return TimeFunctions::FromDateSerial(value.toDouble());
    return value.toDateTime();
}

// The 0-based start of the wanted line among the lines that hold more than blanks and line breaks; -1
// when the text has fewer of them.
qsizetype lineWithText(const QString &text, int wanted)
{
    int found = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        for (qsizetype at = start; at < end; ++at) {
            const QChar c = text.at(at);
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')) {
                // The first character that counts settles the line. For "\n \nAB" and wanted 1,
                // the empty line and the blank one are passed over and 3 is returned.
                if (++found == wanted)
                    return start;
                break;
            }
        }
        start = end + 1;
    }
    return -1;
}

} // namespace

cTextField::cTextField()
{
    SetRawPadChar(kDefaultPad);
}

void cTextField::SetRawPrefix(const QString &rawPrefix)
{
    m_rawPrefix = rawPrefix;
    m_prefix = DecodeHexEscapes(rawPrefix);
}

void cTextField::SetRawSuffix(const QString &rawSuffix)
{
    m_rawSuffix = rawSuffix;
    m_suffix = DecodeHexEscapes(rawSuffix);
}

void cTextField::SetRawPadChar(const QString &rawPadChar)
{
    m_rawPadChar = rawPadChar;
    m_padChar = DecodeHexEscapes(rawPadChar);
}

void cTextField::ClearReplaceWithSpaces()
{
    m_replaceWithSpaces.clear();
}

qint16 cTextField::AddToReplaceWithSpaces(const QString &RawReplaceString)
{
    if (RawReplaceString.isEmpty())
        return 0;
    m_replaceWithSpaces.append(RawReplaceString);
    return static_cast<qint16>(m_replaceWithSpaces.size() - 1);
}

bool cTextField::HasSettings() const
{
    return !m_prefix.isEmpty() || !m_suffix.isEmpty() || Start >= 1 || Length >= 1 || LineNumber >= 1
           || HTMLCellNumber >= 1;
}

bool cTextField::ReadFromConfigFile(const QString &ConfigFileName, const QString &INISection,
                                    const QString &IniValuePrefix)
{
    if (ConfigFileName.isEmpty() || INISection.isEmpty() || IniValuePrefix.isEmpty())
        return false;
    using platform::IniFile;
    // Only a value above 0 replaces the member. Reading therefore lays the file over the present
    // settings, and an object that is read into twice keeps earlier values that the second file
    // does not name.
    const auto readNumber = [&](const char *suffix, int &member) {
        const int value = IniFile::readInt(ConfigFileName, INISection, IniValuePrefix + QLatin1String(suffix), 0);
        if (value > 0)
            member = value;
    };
    const auto readText = [&](const char *suffix, const QString &defaultValue) {
        return IniFile::readText(ConfigFileName, INISection, IniValuePrefix + QLatin1String(suffix), defaultValue)
            .left(kProfileReadLimit);
    };

    readNumber(".LineNumber", LineNumber);
    readNumber(".Start", Start);
    readNumber(".Length", Length);
    readNumber(".CorrectCase", CorrectCase);
    const QString fieldType = readText(".FieldType", QStringLiteral("Text"));
    if (!fieldType.isEmpty())
        FieldType = fieldType;
    const QString fieldFormat = readText(".FieldFormat", {});
    if (!fieldFormat.isEmpty())
        FieldFormat = fieldFormat;
    readNumber(".HTMLCellNumber", HTMLCellNumber);
    if (IniFile::readInt(ConfigFileName, INISection, IniValuePrefix + QLatin1String(".LinesWithText"), 0) > 0)
        LinesWithText = true;
    const QString prefix = readText(".Prefix", {});
    if (!prefix.isEmpty())
        SetRawPrefix(prefix);
    const QString suffix = readText(".Suffix", {});
    if (!suffix.isEmpty())
        SetRawSuffix(suffix);
    const QString pad = readText(".PadChar", kDefaultPad);
    if (!pad.isEmpty())
        SetRawPadChar(pad);
    const QString replace = readText(".ReplaceWithSpaces", {});
    if (!replace.isEmpty())
        m_replaceWithSpaces = replace.split(QLatin1Char(','));
    return HasSettings();
}

bool cTextField::WriteToConfigFile(const QString &ConfigFileName, const QString &INISection,
                                   const QString &IniValuePrefix) const
{
    if (ConfigFileName.isEmpty() || INISection.isEmpty() || IniValuePrefix.isEmpty())
        return false;
    using platform::IniFile;
    const auto key = [&](const char *suffix) { return IniValuePrefix + QLatin1String(suffix); };
    bool written = true;
    // Unlike &&, this operator still makes the call after a failure, so the later keys are
    // attempted too; the result is true only when each write reported success.
    written &= IniFile::writeIntOrDelete(ConfigFileName, INISection, key(".LineNumber"), LineNumber, 0);
    written &= IniFile::writeIntOrDelete(ConfigFileName, INISection, key(".Start"), Start, 0);
    written &= IniFile::writeIntOrDelete(ConfigFileName, INISection, key(".Length"), Length, 0);
    written &= IniFile::writeIntOrDelete(ConfigFileName, INISection, key(".CorrectCase"), CorrectCase, 0);
    written &= IniFile::writeTextOrDelete(ConfigFileName, INISection, key(".FieldType"), FieldType, {});
    written &= IniFile::writeTextOrDelete(ConfigFileName, INISection, key(".FieldFormat"), FieldFormat, {});
    written &= IniFile::writeTextOrDelete(ConfigFileName, INISection, key(".ReplaceWithSpaces"),
                                          EscapeEdgeBlanks(m_replaceWithSpaces.join(QLatin1Char(','))), {});
    written &= IniFile::writeIntOrDelete(ConfigFileName, INISection, key(".HTMLCellNumber"), HTMLCellNumber, 0);
    written &= IniFile::writeIntOrDelete(ConfigFileName, INISection, key(".LinesWithText"), LinesWithText ? 1 : 0, 0);
    written &= IniFile::writeTextOrDelete(ConfigFileName, INISection, key(".Prefix"), EscapeEdgeBlanks(m_rawPrefix), {});
    written &= IniFile::writeTextOrDelete(ConfigFileName, INISection, key(".Suffix"), EscapeEdgeBlanks(m_rawSuffix), {});
    // Spelt ".padChar" as the rule has always written it; key names ignore case, so it reads back.
    written &= IniFile::writeTextOrDelete(ConfigFileName, INISection, key(".padChar"), EscapeEdgeBlanks(m_rawPadChar),
                                          EscapeEdgeBlanks(kDefaultPad));
    return written;
}

QString cTextField::GetField(const QString &source, const QString &Default)
{
    m_lastStartPosition = 0;
    m_lastEndPosition = 0;
    if (source.isEmpty())
        return Default;

    QString work = source;
    // Set by the steps that fix where the value starts. Length and suffix only bound its end, so a
    // rule with nothing else gives the default.
    bool located = false;

    if (HTMLCellNumber >= 1) {
        work = FindHTMLCell(work, HTMLCellNumber, 0);
        if (work.isEmpty()) {
            m_lastStartPosition = 0;
            return Default;
        }
        located = true;
    }

    if (LineNumber >= 1 && LinesWithText) {
        // This branch reduces the text to the one line, so later steps cannot run into the next;
        // the plain line rule below keeps everything from its line to the end of the text.
        const qsizetype lineStart = lineWithText(work, LineNumber);
        if (lineStart < 0) {
            m_lastStartPosition = 0;
            return Default;
        }
        qsizetype lineEnd = work.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = work.size();
        if (lineEnd > lineStart && work.at(lineEnd - 1) == QLatin1Char('\r'))
            --lineEnd;
        work = work.mid(lineStart, lineEnd - lineStart);
        addToStartPosition(lineStart + 1);
        located = true;
    } else if (LineNumber >= 1) {
        qsizetype lineStart = 0;   // 0-based start of the wanted line
        for (int i = 1; i < LineNumber; ++i) {
            const qsizetype feed = work.indexOf(QLatin1Char('\n'), lineStart);
            if (feed < 0) {
                m_lastStartPosition = 0;
                return Default;
            }
            lineStart = feed + 1;
        }
        work = work.mid(lineStart);
        if (work.isEmpty())
            return Default;
        addToStartPosition(lineStart + 1);
        located = true;
    }

    if (Start >= 1) {
        // A column from the file may be as large as an int holds: it is added without overflowing, and
        // one past the text fails the rule.
        addToStartPosition(Start);
        if (Start > work.size())
            return Default;
        work = work.mid(Start - 1);
        located = true;
    }

    if (!m_prefix.isEmpty()) {
        // The first hit after the point reached so far counts. In "Title: News\r\nBody" with
        // prefix "Title: ", found is 0 and valueStart 7, which leaves "News\r\nBody" and a start
        // position of 8.
        const qsizetype found = work.indexOf(m_prefix, 0, Qt::CaseInsensitive);
        if (found < 0)
            return Default;
        const qsizetype valueStart = found + m_prefix.size();
        work = work.mid(valueStart);
        if (work.isEmpty())
            return Default;
        addToStartPosition(valueStart + 1);
        located = true;
    }

    if (!located)
        return Default;

    // The length is cut before the suffix is sought, so a suffix beyond the first Length
    // characters counts as missing.
    if (Length >= 1)
        work.truncate(Length);

    if (!m_suffix.isEmpty()) {
        // At least one character is left at this point, so the fallback for a missing suffix never
        // goes below 0: "abc" becomes "ab", and a single character leaves nothing and gives the
        // default.
        qsizetype found = work.indexOf(m_suffix, 0, Qt::CaseInsensitive);
        if (found < 0) {
            if (!m_allowMissingSuffix)
                return Default;
            // The missing suffix is taken to stand at the last character, which is therefore dropped.
            found = work.size() - 1;
        }
        work.truncate(found);
        if (work.isEmpty())
            return Default;
    }

    // A value taken up to a line feed ends at its line's end: with Windows line ends that is the carriage
    // return before it, which is no part of the value.
    if (m_suffix.startsWith(QLatin1Char('\n')) && work.endsWith(QLatin1Char('\r'))) {
        // With suffix "\n" the title example stands at "News\r" here and becomes "News".
        work.chop(1);
        if (work.isEmpty())
            return Default;
    }
    // Taken before the clean-up below, so it goes by the length in the source: in the title
    // example 8 + 4 = 12. It stays 0 whenever the default is returned.
    m_lastEndPosition = int(qMin<qint64>(std::numeric_limits<int>::max(), qint64(m_lastStartPosition) + work.size()));

    work = ApplyReplaceWithSpaces(work);
    if (!m_keepHTML)
        work = HTMLToText(work);
    return ApplyCorrectCase(work);
}

bool cTextField::SetField(QString &DestinationString, const QVariant &FieldData) const
{
    QString text;
    // An invalid or null value is written as empty text, which with a Length still fills its
    // columns with the pad.
    if (FieldData.isValid() && !FieldData.isNull()) {
        text = FieldData.toString();
        const QString type = FieldType.toLower();
        if (type == QLatin1String("sdate")) {
            // An sdate field takes nothing but a TimeStamp; another type fails before
            // DestinationString is touched.
            if (FieldData.metaType() != QMetaType::fromType<TimeStamp>())
                return false;
            const TimeStamp stamp = FieldData.value<TimeStamp>();
            if (!FieldFormat.isEmpty()) {
                // The serial counts days, with the time of day as the fraction: 43200 seconds add
                // 0.5. Zero or negative seconds give the day alone.
                const QDateTime date = TimeFunctions::FromDateSerial(
                    stamp.Day + (stamp.Seconds > 0 ? double(stamp.Seconds) / 86400.0 : 0.0));
                text = TimeFunctions::FormatDate(date, FieldFormat);
            }
        } else if (!FieldFormat.isEmpty()) {
            if (type == QLatin1String("time") || type == QLatin1String("date") || type == QLatin1String("datetime")) {
                const QDateTime date = dateOf(FieldData);
                if (date.isValid())
                    text = TimeFunctions::FormatDate(date, FieldFormat);
            } else if (type == QLatin1String("number")) {
                bool isNumber = false;
                const double number = FieldData.toDouble(&isNumber);
                if (isNumber)
                    text = formatNumber(number, FieldFormat);
            }
        }
    }
    text = ApplyReplaceWithSpaces(ApplyCorrectCase(text));

    // Table cells can be read but not written; the destination stays as it was.
    if (HTMLCellNumber >= 1)
        return false;

    QStringList lines = DestinationString.split(QStringLiteral("\r\n"));
    const qsizetype lineIndex = LineNumber >= 1 ? LineNumber - 1 : 0;
    while (lines.size() <= lineIndex)
        lines.append(QString());
    QString &line = lines[lineIndex];
    const qsizetype column = Start >= 1 ? Start : line.size() + 1;

    // Length sizes the value alone, and prefix and suffix come on top: with Length 5, "AB" between
    // "[" and "]" takes 7 characters.
    if (Length >= 1)
        text = padRight(text, Length, m_padChar);
    text = m_prefix + text + m_suffix;
    // The line is first made long enough for the whole span, which is then overwritten, so text to
    // its right keeps its columns. "XY" at column 5 of "AB" pads the line to 6 characters and
    // lands in the last two.
    line = padRight(line, column - 1 + text.size(), m_padChar);
    if (!text.isEmpty())
        line.replace(column - 1, text.size(), text);

    DestinationString = lines.join(QStringLiteral("\r\n"));
    return true;
}

QString cTextField::HTMLToText(const QString &text) const
{
    // Text without a closing tag is returned unconverted, so a lone line-break tag or an entity
    // stays in it.
    if (!text.contains(QLatin1String("</")))
        return text;
    return HtmlToPlainText(text);
}

QString cTextField::FindHTMLCell(const QString &text, int wanted, int cellsSoFar)
{
    int count = cellsSoFar;
    qsizetype searchFrom = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1String("<td"), searchFrom, Qt::CaseInsensitive);
        if (open < 0)
            return {};
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 3);
        if (close < 0)
            return {};
        const qsizetype contentsStart = close + 1;
        ++count;
        const qsizetype end = text.indexOf(QLatin1String("</td"), contentsStart, Qt::CaseInsensitive);
        // A cell that is merely counted must be closed as well; otherwise the search ends with no
        // result.
        if (end < 0)
            return {};
        if (count == wanted) {
            addToStartPosition(contentsStart + 1);
            // An empty cell looks the same as a missing one to GetField, which gives the default
            // for both.
            return text.mid(contentsStart, end - contentsStart);
        }
        // On from inside the cell just passed, so the cells of a nested table count right after it.
        searchFrom = contentsStart;
    }
}

void cTextField::addToStartPosition(qint64 position)
{
    // The sum is made in 64 bits and capped at the largest int, so huge settings cannot wrap to a
    // negative position.
    m_lastStartPosition = int(qMin<qint64>(std::numeric_limits<int>::max(), qint64(m_lastStartPosition) + position));
}

QString cTextField::ApplyCorrectCase(const QString &text) const
{
    switch (CorrectCase) {
    case 1:
        return text.toUpper();
    case 2:
        return text.toLower();
    case 3:
        return TextFunctions::ProperCase(text);
    default:
        return text;
    }
}

QString cTextField::ApplyReplaceWithSpaces(const QString &text) const
{
    QString result = text;
    // Entries work in list order on the result so far, and each hit becomes one blank whatever its
    // length: with "AB" listed, "xaby" becomes "x y".
    for (const QString &raw : m_replaceWithSpaces) {
        // An entry that decodes to nothing is skipped: replacing "nothing" would put a blank between
        // every two characters, or never end.
        const QString decoded = DecodeHexEscapes(raw);
        if (!decoded.isEmpty())
            result.replace(decoded, QStringLiteral(" "), Qt::CaseInsensitive);
    }
    return result;
}
