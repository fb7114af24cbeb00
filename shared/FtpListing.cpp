/*
 * Turns one line of an FTP folder listing into an FtpFindData entry, or into nothing when the line
 * names no usable entry. MLSD lines have a parser of their own; LIST lines are sorted by their
 * first character into the Unix or the DOS layout. All three parsers decode names and convert
 * times through the same helpers and treat the listed times as UTC. No state passes from one line
 * to the next.
 */
#include "shared/FtpListing.h"

#include "platform/text/AnsiText.h"

#include <QList>
#include <QStringDecoder>

#include <cctype>

namespace FtpListing {

namespace {

// Milliseconds from 1 January 1601 to 1 January 1970.
constexpr qint64 kEpochOffsetMs = 11644473600000LL;

// UTF-8 is tried first because ANSI text with accents rarely passes as valid UTF-8: in "café.txt"
// sent as ANSI, the byte E9 followed by a dot is an error, so the name is read as ANSI.
QString nameOf(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? platform::fromAnsi(bytes) : text;
}

bool isDotEntry(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

int monthNumber(const QByteArray &word)
{
    const QByteArray lower = word.toLower();
    for (int index = 0; index < 12; ++index) {
        if (lower == kMonths[index])
            return index + 1;
    }
    return 0;
}

// Splits off the first count blank-separated words; rest receives what follows the last of them, with
// its own spacing kept (names may hold runs of spaces).
QList<QByteArray> leadingWords(const QByteArray &line, int count, QByteArray &rest)
{
    QList<QByteArray> words;
    qsizetype position = 0;
    while (words.size() < count) {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
            ++position;
        // Too few words give an empty list and leave rest untouched; the callers detect this by
        // the word count. "total 12" ends here when eight words are wanted.
        if (position >= line.size())
            return {};
        const qsizetype start = position;
        while (position < line.size() && line[position] != ' ' && line[position] != '\t')
            ++position;
        words << line.mid(start, position - start);
    }
    if (position < line.size())
        ++position;  // the one blank before the name
    rest = line.mid(position);
    return words;
}

// Expects type and rights, links, owner, group, size, month, day, and year or time, then the name,
// as in "-rw-r--r-- 1 ftp ftp 512 May 01 10:00 a b.txt". The size, month and day must all parse,
// which turns away lines with other columns.
std::optional<FtpFindData> parseUnix(const QByteArray &line, const QDateTime &now)
{
    QByteArray name;
    const QList<QByteArray> words = leadingWords(line, 8, name);
    if (words.size() != 8 || name.isEmpty())
        return std::nullopt;
    const char type = words[0].at(0);
    if (type != 'd' && type != '-' && type != 'l')
        return std::nullopt;
    bool sizeOk = false;
    const qint64 size = words[4].toLongLong(&sizeOk);
    const int month = monthNumber(words[5]);
    bool dayOk = false;
    const int day = words[6].toInt(&dayOk);
    if (!sizeOk || month == 0 || !dayOk)
        return std::nullopt;

    QDateTime when;
    const QByteArray &yearOrTime = words[7];
    if (yearOrTime.contains(':')) {
        const QTime time = QTime::fromString(QString::fromLatin1(yearOrTime), QStringLiteral("H:mm"));
        int year = now.date().year();
        when = QDateTime(QDate(year, month, day), time, Qt::UTC);
        // The line has no year, so this year is tried first and the year before when that lies
        // over a day ahead. On 2 January 2024, "Dec 31 23:50" becomes 2023. The day of slack keeps
        // a file from a server clock slightly ahead in this year.
        if (when > now.addDays(1))
            when = QDateTime(QDate(year - 1, month, day), time, Qt::UTC);
    } else {
        // A word that is no number gives year 0, which QDate rejects, so the line is dropped
        // below.
        when = QDateTime(QDate(yearOrTime.toInt(), month, day), QTime(0, 0), Qt::UTC);
    }
    if (!when.isValid())
        return std::nullopt;
    if (type == 'l') {
        // A link is listed as "latest -> v2"; only "latest" is its name. It is entered as a normal
        // file, since its target's kind is not in the line.
        const qsizetype arrow = name.indexOf(" -> ");
        if (arrow > 0)
            name.truncate(arrow);
    }
    FtpFindData entry;
    entry.cFileName = nameOf(name);
    entry.dwFileAttributes = type == 'd' ? FtpFindData::kAttributeDirectory : FtpFindData::kAttributeNormal;
    entry.nFileSize = type == 'd' ? 0 : size;
    entry.ftLastWriteTime = fileTimeOf(when);
    return entry;
}

std::optional<FtpFindData> parseDos(const QByteArray &line)
{
    QByteArray name;
    const QList<QByteArray> words = leadingWords(line, 3, name);
    // The name stands in a column of its own after a run of blanks.
    while (name.startsWith(' ') || name.startsWith('\t'))
        name.remove(0, 1);
    if (words.size() != 3 || name.isEmpty())
        return std::nullopt;
    // Qt reads "yy" as 19yy: "05-01-24" gives 1924 and is moved to 2024, while "05-01-98" stays
    // 1998. A four-digit year fails this format and goes to the second one, without the shift.
    QDate date = QDate::fromString(QString::fromLatin1(words[0]), QStringLiteral("MM-dd-yy"));
    if (!date.isValid())
        date = QDate::fromString(QString::fromLatin1(words[0]), QStringLiteral("MM-dd-yyyy"));
    else if (date.year() < 1970)
        date = date.addYears(100);  // two-digit years are 1970 to 2069
    const QTime time = QTime::fromString(QString::fromLatin1(words[1]).toUpper(), QStringLiteral("hh:mmAP"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    FtpFindData entry;
    if (words[2].toUpper() == "<DIR>") {
        entry.dwFileAttributes = FtpFindData::kAttributeDirectory;
    } else {
        // The third column is either the folder mark or a size, so any other word drops the line.
        bool ok = false;
        entry.nFileSize = words[2].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        entry.dwFileAttributes = FtpFindData::kAttributeNormal;
    }
    entry.cFileName = nameOf(name);
    entry.ftLastWriteTime = fileTimeOf(QDateTime(date, time, Qt::UTC));
    return entry;
}

} // namespace

qint64 fileTimeOf(const QDateTime &utc)
{
    if (!utc.isValid())
        return 0;
    // Milliseconds since 1970 become 100 ns units since 1601: 1 January 1970 gives
    // 116444736000000000. An invalid date gives 0, the value for no time.
    return (utc.toMSecsSinceEpoch() + kEpochOffsetMs) * 10000;
}

std::optional<FtpFindData> parseMlsdLine(const QByteArray &line)
{
    // The facts end at the first blank and all after it is the name, further blanks included, as
    // in "type=file;size=12; a b.txt". The line must therefore come without its line end.
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return std::nullopt;
    const QByteArray name = line.mid(space + 1);
    FtpFindData entry;
    entry.cFileName = nameOf(name);
    if (name.isEmpty() || isDotEntry(entry.cFileName))
        return std::nullopt;
    QByteArray type;
    for (const QByteArray &fact : line.left(space).split(';')) {
        const qsizetype equals = fact.indexOf('=');
        // The semicolon after the last fact leaves an empty piece, which is skipped here.
        if (equals < 0)
            continue;
        const QByteArray key = fact.left(equals).toLower();
        const QByteArray value = fact.mid(equals + 1);
        if (key == "type") {
            type = value.toLower();
        } else if (key == "size") {
            entry.nFileSize = value.toLongLong();
        } else if (key == "modify") {
            // YYYYMMDDHHMMSS with optional fractions of a second.
            const QByteArray whole = value.left(14);
            QDateTime when = QDateTime::fromString(QString::fromLatin1(whole), QStringLiteral("yyyyMMddHHmmss"));
            // The text was parsed as local time; this relabels the same clock reading as UTC
            // without shifting it.
            when.setTimeSpec(Qt::UTC);
            // Padding makes the fraction three digits: ".5" becomes "500" and adds 500 ms, while
            // ".123456" is cut to 123.
            if (value.size() > 15 && value[14] == '.')
                when = when.addMSecs(QByteArray(value.mid(15) + "00").left(3).toInt());
            entry.ftLastWriteTime = fileTimeOf(when);
        }
    }
    // These two types stand for the listed folder itself and its parent, which are no entries of
    // it.
    if (type == "cdir" || type == "pdir")
        return std::nullopt;
    // Decided after the loop because the facts may come in any order; a size given for a folder is
    // cleared. An absent or other type counts as a file.
    if (type == "dir") {
        entry.dwFileAttributes = FtpFindData::kAttributeDirectory;
        entry.nFileSize = 0;
    } else {
        entry.dwFileAttributes = FtpFindData::kAttributeNormal;
    }
    return entry;
}

std::optional<FtpFindData> parseListLine(const QByteArray &line, const QDateTime &now)
{
    if (line.isEmpty())
        return std::nullopt;
    // A DOS line starts with its date, a Unix line with a type letter or dash. Only the Unix
    // layout needs now, as its dates may lack a year.
    std::optional<FtpFindData> entry = std::isdigit(static_cast<unsigned char>(line[0])) ? parseDos(line)
                                                                                          : parseUnix(line, now);
    if (entry && isDotEntry(entry->cFileName))
        return std::nullopt;
    return entry;
}

} // namespace FtpListing
