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
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (engine == DbEngine::PostgreSQL)
        return postgres;
    return sqlite;
}

// --- translation --------------------------------------------------------------------------------------

QString DbDialect::translate(const QString &tsql) const
{
    return DbTranslation(*this, tsql).run();
}

QString DbDialect::dateAddExpression(const QString &unit, const QString &amount, const QString &date) const
{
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
    const QString type = tsqlType.simplified().toLower();
    static const QRegularExpression text("^n?(var)?char\\s*\\(\\s*max\\s*\\)$|^n?text$|^uniqueidentifier$");
    if (text.match(type).hasMatch())
        return CastKind::LongText;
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
    for (const QString &name : *names)
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    connection.setError(DbError::ItemNotFound, "There is no table '" + table + "'");
    return {};
}

QString DbDialect::quoteList(const QStringList &names) const
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << quoteIdentifier(name);
    return quoted.join(", ");
}

QString DbDialect::addedColumnDefault(int adoType, const QString &emptyBinary)
{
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
    QStringList marks, updates;
    for (const QString &column : columns) {
        marks << "?";
        if (!keyColumns.contains(column, Qt::CaseInsensitive))
            updates << quoteIdentifier(column) + " = excluded." + quoteIdentifier(column);
    }
    return "INSERT INTO " + quoteIdentifier(table) + " (" + quoteList(columns) + ") VALUES (" + marks.join(", ")
        + ") ON CONFLICT (" + quoteList(keyColumns) + ") "
        + (updates.isEmpty() ? QString("DO NOTHING") : "DO UPDATE SET " + updates.join(", "));
}

QString DbDialect::escapeLike(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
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
    return value.date().toString("yyyy-MM-dd") + " " + value.time().toString("HH:mm:ss.zzz");
}

QDateTime DbDialect::dateFromText(const QString &text)
{
    static const QRegularExpression pattern(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?)?"
        "\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?$");
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + "00").left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime value(date, time, Qt::UTC);
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone != "Z") {
        // A value with an offset (timestamp with time zone) is the instant it names, given in UTC.
        const int sign = zone.startsWith('-') ? -1 : 1;
        const QString digits = QString(zone.mid(1)).remove(':');
        const int seconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        value = value.addSecs(-sign * seconds);
    }
    return value;
}

QVariant DbDialect::bindValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dateText(dt)) : QVariant();
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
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
        return value.toString().isNull() ? QVariant(QString("")) : value;
    case QMetaType::QByteArray:
        return value.toByteArray().isNull() ? QVariant(QByteArray("")) : value;
    default:
        return value;
    }
}

} // namespace platform
