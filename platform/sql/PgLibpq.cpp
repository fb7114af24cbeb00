/*
 * Carries statements, values and failures between Qt and direct libpq calls. numberedMarks
 * rewrites the ? marks and parametersOf the values, so the nth value belongs to $n. The parameter
 * texts point into storage held by the same Parameters object, which must outlive the call that
 * sends them. errorOf wraps a failure as a QSqlError and leaves its classing to the dialect.
 */
#include "platform/sql/PgLibpq.h"

#include "platform/sql/DbDialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <charconv>
#include <cmath>

namespace platform::pq {

namespace {

// A value's text as the server reads a parameter, in *text (null for Null); false for a value of another
// type. Every value passes here: the common types are read in place.
bool parameterOf(const QVariant &value, Parameters::Kept &kept, const char **text)
{
    *text = nullptr;
    if (value.isNull())
        return true;
    const void *data = value.constData();
    const auto number = [&](auto n) {
        // One byte is held back for the closing zero, as to_chars writes none. The 31 left
        // suffice: the longest 64-bit integer takes 20 characters and the shortest exact form of a
        // double at most 24.
        char *end = std::to_chars(kept.number.data(), kept.number.data() + kept.number.size() - 1, n).ptr;
        *end = 0;
        *text = kept.number.data();
        return true;
    };
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Qt binds a null QString as Null; the original platform stored it as the empty text.
        const QString &string = *static_cast<const QString *>(data);
        kept.text = string.toUtf8();
        *text = string.isNull() ? "" : kept.text.constData();
        return true;
    }
    case QMetaType::Int: return number(*static_cast<const int *>(data));
    case QMetaType::Short: return number(*static_cast<const short *>(data));
    case QMetaType::Long: return number(*static_cast<const long *>(data));
    case QMetaType::LongLong: return number(*static_cast<const qlonglong *>(data));
    case QMetaType::UInt: return number(*static_cast<const uint *>(data));
    case QMetaType::UShort: return number(*static_cast<const ushort *>(data));
    case QMetaType::ULong: return number(*static_cast<const ulong *>(data));
    case QMetaType::ULongLong: return number(*static_cast<const qulonglong *>(data));
    case QMetaType::Double: {
        const double real = *static_cast<const double *>(data);
        if (std::isnan(real))
            *text = "NaN";
        else if (std::isinf(real))
            *text = real < 0 ? "-Infinity" : "Infinity";
        else
            return number(real);
        return true;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::Bool:
        // As the system binds them: a date as its stored text, a Boolean as 1 or 0.
        return parameterOf(DbDialect::bindValue(value), kept, text);
    default:
        return false;
    }
}

} // namespace

PGconn *sessionOf(const QSqlDatabase &database)
{
    const QSqlDriver *driver = database.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of a PGconn pointer. The
    // session stays the driver's: the caller must not finish it.
    return *static_cast<PGconn *const *>(handle.constData());
}

QByteArray numberedMarks(const QString &sql, int *marks)
{
    QString text;
    text.reserve(sql.size() + 64);
    bool quoted = false;
    *marks = 0;
    for (const QChar c : sql) {
        if (c == u'?' && !quoted) {
            text += u'$';
            text += QString::number(++*marks);
            continue;
        }
        // A doubled quote flips the flag twice and so stays within the text: in 'it''s ?' the mark
        // is kept. From a = ? AND b = '?' AND c = ? come $1 and $2, and *marks is 2.
        if (c == u'\'')
            quoted = !quoted;
        text += c;
    }
    return text.toUtf8();
}

bool parametersOf(const QVariantList &values, Parameters &parameters)
{
    // Both lists get their full size before a pointer is taken, since growing kept later would
    // move the number buffers that texts points into.
    parameters.kept.assign(size_t(values.size()), {});
    parameters.texts.assign(size_t(values.size()), nullptr);
    for (qsizetype i = 0; i < values.size(); ++i)
        if (!parameterOf(values.at(i), parameters.kept[size_t(i)], &parameters.texts[size_t(i)]))
            return false;
    return true;
}

DbError errorOf(const QSqlDatabase &database, const DbDialect &dialect, PGconn *session, const PGresult *result,
                const char *what)
{
    QString message = QString::fromUtf8(PQerrorMessage(session));
    QString state;
    // Without a result the state stays empty, and the dialect has only the message and the
    // connection's status to go by.
    if (result) {
        state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        message += QLatin1Char('(') + state + QLatin1Char(')');
    }
    return dialect.errorOf(database, QSqlError(QLatin1String("QPSQL: ") + QLatin1String(what), message,
                                               QSqlError::StatementError, state));
}

} // namespace platform::pq
