/*
 * Holds the part of the dialect that both engines share: it picks the SQLite or PostgreSQL
 * instance, builds statements around the pieces those classes supply, such as quoteIdentifier()
 * and dateAdd(), and converts values to and from their stored form. Catalog lookups run in a
 * chain, tableCatalog() asking existingTable(), which searches the list from tables(). Dates go
 * out through bindValue() and dateText() and come back through dateFromText(), so the writer and
 * the reader must agree on one layout. The functions keep no state between calls.
 */
#include "platform/sql/DbDialect.h"

#include "platform/sql/AdoType.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbTranslation.h"
#include "platform/sql/PostgresDialect.h"
#include "platform/sql/SqlToken.h"
#include "platform/sql/SqliteDialect.h"

#include <QRegularExpression>

namespace platform {

const DbDialect &DbDialect::forEngine(DbEngine engine)
{
    // Both instances are built on the first call, which C++ makes safe between threads, and live
    // until the program ends, so callers may keep the reference.
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (engine == DbEngine::PostgreSQL)
        return postgres;
    return sqlite;
}

// --- translation --------------------------------------------------------------------------------------

QString DbDialect::busyDescription(const QString &engineText)
{
    // Whole-number division: 5000 ms reads as 5 seconds, and a wait that is no multiple of 1000
    // would be rounded down.
    return "Another program of the newsroom held what this needed and did not let it go within "
           + QString::number(busyTimeoutMs / 1000) + " seconds, so nothing was written: try again in a moment ("
           + engineText + ")";
}

QString DbDialect::translate(const QString &tsql) const
{
    // The translator gets this dialect so that it can ask for the engine's own pieces, the
    // protected ones included, as it is a friend.
    return DbTranslation(*this, tsql).run();
}

QString DbDialect::dateAddExpression(const QString &unit, const QString &amount, const QString &date) const
{
    // Each entry lists the spellings of one date part, separated by single blanks. They are
    // compared as whole words, so "d" finds Day and "da" finds nothing. Day of year and weekday
    // move a date by plain days.
    static const struct {
        const char *names;
        DateUnit unit;
    } units[] = {
        {"year yy yyyy", DateUnit::Year},          {"quarter qq q", DateUnit::Quarter},
        {"month mm m", DateUnit::Month},           {"dayofyear dy y day dd d weekday dw w", DateUnit::Day},
        {"week wk ww", DateUnit::Week},            {"hour hh", DateUnit::Hour},
        {"minute mi n", DateUnit::Minute},         {"second ss s", DateUnit::Second},
        {"millisecond ms", DateUnit::Millisecond},
    };
    const QString name = unit.trimmed().toLower();
    for (const auto &entry : units)
        if (QString::fromLatin1(entry.names).split(' ').contains(name))
            return dateAdd(entry.unit, amount, date);
    return {};
}

DbDialect::CastKind DbDialect::castKind(const QString &tsqlType)
{
    // Blanks are collapsed and case dropped first, so "NVARCHAR ( MAX )" still meets the pattern
    // below. A sized type such as varchar(50) does not, and ends as Other.
    const QString type = tsqlType.simplified().toLower();
    static const QRegularExpression text("^n?(var)?char\\s*\\(\\s*max\\s*\\)$|^n?text$|^uniqueidentifier$");
    if (text.match(type).hasMatch())
        return CastKind::LongText;
    // The prefix also takes in datetime2(7) and the like; smalldatetime begins differently and
    // needs its own test. A bare "date" falls through to Other.
    if (type.startsWith("datetime") || type == "smalldatetime")
        return CastKind::Date;
    if (type == "bit" || type == "tinyint")
        return CastKind::SmallWhole;
    if (type == "float")
        return CastKind::Double;
    return CastKind::Other;
}

std::optional<QStringList> DbDialect::tables(DbConnection &connection) const
{
    auto rs = connection.queryNative(userTablesStatement());
    if (!rs)
        return std::nullopt;
    // A database without user tables gives an empty list, which callers can tell from the nullopt
    // of a failed read.
    QStringList names;
    for (; !rs->eof(); rs->moveNext())
        names << rs->value(0).toString();
    return names;
}

QString DbDialect::existingTable(DbConnection &connection, const QString &table) const
{
    const auto names = tables(connection);
    if (!names)
        return {};
    // The list is in the engine's order, so if two names differ only in case, the first one wins.
    for (const QString &name : *names)
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    connection.setError(DbError::ItemNotFound, "There is no table '" + table + "'");
    return {};
}

std::optional<DbRecordset> DbDialect::tableCatalog(DbConnection &connection, const QString &table,
                                                   const QString &statement) const
{
    const QString name = existingTable(connection, table);
    if (name.isEmpty())
        return std::nullopt;
    return connection.queryNative(statement, {name});
}

QString DbDialect::doubleQuoted(QStringView name)
{
    // The exact length is reserved without being filled, so the loop must write every character:
    // a"b needs 3 + 1 + 2 = 6, for "a""b". A change to what is written must change this sum too.
    QString quoted(name.size() + name.count(u'"') + 2, Qt::Uninitialized);
    QChar *out = quoted.data();
    *out++ = u'"';
    for (const QChar c : name) {
        if (c == u'"')
            *out++ = c;
        *out++ = c;
    }
    *out = u'"';
    return quoted;
}

QString DbDialect::quoteList(const QStringList &names) const
{
    QString quoted;
    for (const QString &name : names) {
        if (!quoted.isEmpty())
            quoted += u", ";
        quoted += quoteIdentifier(name);
    }
    return quoted;
}

QString DbDialect::addedColumnDefault(int adoType, const QString &emptyBinary)
{
    // Types that are neither date, binary nor text fall through to 0. The empty binary literal
    // comes from the caller.
    if (ado::isDate(adoType))
        return sqlStringLiteral(dateText(zeroDate()));
    if (ado::isBinary(adoType))
        return emptyBinary;
    if (ado::isText(adoType))
        return "''";
    return "0";
}

QString DbDialect::upsertStatement(const QString &table, const QStringList &columns,
                                   const QStringList &keyColumns) const
{
    // Built in place: a destination row is written with every story saved.
    QString marks, updates;
    for (const QString &column : columns) {
        marks += marks.isEmpty() ? u"?" : u", ?";
        // Key columns are inserted but left out of the update, since they already match the row in
        // conflict. With columns Id and Title and key Id, the marks are "?, ?" and only Title is
        // set, from excluded, the row the insert proposed.
        if (!keyColumns.contains(column, Qt::CaseInsensitive)) {
            const QString quoted = quoteIdentifier(column);
            if (!updates.isEmpty())
                updates += u", ";
            updates += quoted + QStringLiteral(" = excluded.") + quoted;
        }
    }
    // When every column is a key there is nothing to set, and an empty SET list would be a syntax
    // error, so an existing row is left as it is.
    return QStringLiteral("INSERT INTO ") + quoteIdentifier(table) + QStringLiteral(" (") + quoteList(columns)
        + QStringLiteral(") VALUES (") + marks + QStringLiteral(") ON CONFLICT (") + quoteList(keyColumns)
        + QStringLiteral(") ") + (updates.isEmpty() ? QStringLiteral("DO NOTHING") : QStringLiteral("DO UPDATE SET ") + updates);
}

QString DbDialect::escapeLike(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // The backslash must be escaped as well, or one in the text would change the meaning of
        // the character after it: 50%_a becomes 50\%\_a.
        if (c == '\\' || c == '%' || c == '_')
            out += '\\';
        out += c;
    }
    return out;
}

QDateTime DbDialect::zeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

QString DbDialect::dateText(const QDateTime &value)
{
    // Written digit by digit: every date bound passes here, and Qt's formatter reads its pattern each time.
    const QDate date = value.date();
    const QTime time = value.time();
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // The fixed layout has room for four year digits only; other years and invalid values go to
    // Qt's formatter.
    if (!date.isValid() || !time.isValid() || year < 1 || year > 9999)
        return date.toString("yyyy-MM-dd") + " " + time.toString("HH:mm:ss.zzz");
    // Exactly 23 characters with no terminating zero, which is why the length is passed when the
    // string is made.
    char16_t text[23];
    const auto put = [&text](int at, int number, int digits) {
        // Fills from the last digit backwards, which pads with zeros: put(5, 3, 2) writes 3 at
        // position 6, then 0 at position 5.
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            text[at + i] = char16_t(u'0' + number % 10);
    };
    put(0, year, 4);
    text[4] = u'-';
    put(5, month, 2);
    text[7] = u'-';
    put(8, day, 2);
    text[10] = u' ';
    put(11, time.hour(), 2);
    text[13] = u':';
    put(14, time.minute(), 2);
    text[16] = u':';
    put(17, time.second(), 2);
    text[19] = u'.';
    put(20, time.msec(), 3);
    return QString(reinterpret_cast<const QChar *>(text), 23);
}

namespace {

bool isDigit(QChar c)
{
    // QChar::isDigit() would accept digits of other scripts too, and subtracting '0' from those
    // gives no digit value.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The count digits of text from position from as a number; false when one is no ASCII digit or the
// text ends first.
bool readDigits(QStringView text, qsizetype from, qsizetype count, int &value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return false;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return true;
}

} // namespace

QDateTime DbDialect::dateFromText(const QString &text)
{
    // Read by hand, since every date the data layer returns comes through here: "yyyy-MM-dd", then
    // optionally " hh:mm" (or "T"), ":ss" and a fraction of any length (read to the millisecond), then,
    // after optional blanks, "Z" or an offset "+hh", "+hhmm" or "+hh:mm". Anything else is no date.
    const QStringView value = QStringView(text).trimmed();
    const qsizetype size = value.size();
    int year = 0, month = 0, day = 0;
    // The size test must stay ahead of the first indexing of value, and a bare date of ten
    // characters is enough to pass.
    if (!readDigits(value, 0, 4, year) || size < 10 || value[4] != QLatin1Char('-') || !readDigits(value, 5, 2, month)
        || value[7] != QLatin1Char('-') || !readDigits(value, 8, 2, day))
        return {};
    qsizetype at = 10;
    int hour = 0, minute = 0, second = 0, ms = 0;
    // The position moves on only once a whole part has matched. In "2024-05-06 12" the hour is
    // read but the position stays at 10, so the leftover text makes the end test refuse the value.
    if (at < size && (value[at] == QLatin1Char(' ') || value[at] == QLatin1Char('T')) && readDigits(value, at + 1, 2, hour)
        && at + 3 < size && value[at + 3] == QLatin1Char(':') && readDigits(value, at + 4, 2, minute)) {
        at += 6;
        if (at < size && value[at] == QLatin1Char(':') && readDigits(value, at + 1, 2, second)) {
            at += 3;
            if (at + 1 < size && value[at] == QLatin1Char('.') && isDigit(value[at + 1])) {
                // The step in the condition passes the dot first. Place runs 100, 10, 1, 0, so
                // ".5" gives 500 ms and ".1234567" gives 123, the further digits being consumed
                // but adding nothing.
                for (int place = 100; ++at < size && isDigit(value[at]); place /= 10)
                    ms += place * (value[at].unicode() - u'0');
            }
        }
    }
    // The blanks before a zone are those of a pattern's \s: ASCII white space.
    while (at < size && (value[at] == QLatin1Char(' ') || (value[at] >= QLatin1Char('\t') && value[at] <= QLatin1Char('\r'))))
        ++at;
    int offsetSeconds = 0;
    if (at < size && value[at] == QLatin1Char('Z')) {
        ++at;
    } else if (at < size && (value[at] == QLatin1Char('+') || value[at] == QLatin1Char('-'))) {
        const int sign = value[at] == QLatin1Char('-') ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!readDigits(value, at + 1, 2, hours))
            return {};
        at += 3;
        if (at < size) {
            if (value[at] == QLatin1Char(':'))
                ++at;
            if (!readDigits(value, at, 2, minutes))
                return {};
            at += 2;
        }
        // A value with an offset (timestamp with time zone) is the instant it names, given in UTC.
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    // Rejects whatever the steps above left unread, such as a dot without digits or words after
    // the time.
    if (at != size)
        return {};
    // The digits were checked only for form; here a 30 February or an hour of 24 is refused.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    // The offset is subtracted to reach UTC: 12:00+05:30 is 19800 seconds ahead and becomes 06:30,
    // and the date may change with it.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QVariant DbDialect::bindValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // An invalid date becomes an invalid QVariant, which binds Null.
        return dt.isValid() ? QVariant(dateText(dt)) : QVariant();
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        // Midnight is built in UTC because in local time it may fall into a clock change and not
        // exist.
        return date.isValid() ? QVariant(dateText(QDateTime(date, QTime(0, 0), Qt::UTC))) : QVariant();
    }
    case QMetaType::QTime: {
        // A time alone is a time of the zero day, as the original platform's dates are.
        const QTime time = value.toTime();
        return time.isValid() ? QVariant(dateText(QDateTime(zeroDate().date(), time, Qt::UTC))) : QVariant();
    }
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QString:
        // Qt binds a null QString as Null; the original platform stored it as the empty text.
        return static_cast<const QString *>(value.constData())->isNull() ? QVariant(QString("")) : value;
    case QMetaType::QByteArray:
        // As with texts, a null byte array is bound as an empty one rather than as Null.
        return value.toByteArray().isNull() ? QVariant(QByteArray("")) : value;
    default:
        // Numbers pass unchanged, and so does an invalid QVariant, which keeps it the way to bind
        // Null.
        return value;
    }
}

} // namespace platform
