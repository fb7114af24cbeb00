/*
 * Keeps settings as rows of the Settings table and records the last access to a database in its
 * Description table. Settings are read and written on a connection the caller lends, which is
 * tested for null and closed before use, while UpdateLastAccessedADO opens one of its own. A write
 * first compares the value with its default, and that decides between deleting the row and storing
 * it by update or insert. Failed statements leave their error on the connection, from where
 * errorNumber and ReportDbError turn it into the number that callers get.
 */
#include "common/ADO_DatabaseFunctions.h"

#include "common/DebugLog.h"
#include "common/TableDef.h"
#include "platform/sql/AdoType.h"
#include "platform/sql/DbConnection.h"

using platform::DbConnection;
using platform::DbError;

namespace {

bool isOpen(const DbConnection *connection)
{
    return connection && connection->isOpen();
}

// Judged by the stored type, not the content: the text "5" is no number here, while a Bool is one,
// so True and 1 compare as equal.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// Whether a value written equals its default, as the settings' readers see it: an Integer 1 and a Long 1
// are the same setting, and so are an empty text and no value at all.
bool sameSettingValue(const QVariant &a, const QVariant &b)
{
    // A variant without a value and a zero-length text both count as empty, so a setting cleared
    // to "" against a default that was not given removes its row.
    const bool aEmpty = !a.isValid() || (isText(a) && a.toString().isEmpty());
    const bool bEmpty = !b.isValid() || (isText(b) && b.toString().isEmpty());
    if (aEmpty && bEmpty)
        return true;
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    // Just one side can lack a value here. It then equals a numeric zero, so 0 against no default
    // is the default, but "abc" against no default is not. An empty text, unlike a missing value,
    // does not equal 0.
    if (!a.isValid() || !b.isValid())
        return (isNumber(a) && a.toDouble() == 0) || (isNumber(b) && b.toDouble() == 0);
    if (isText(a) && isText(b))
        return a.toString() == b.toString();
    if (isText(a) != isText(b) && (isText(a) ? isNumber(b) : isNumber(a)))
        return false;   // a text is never equal to a number
    // Other types, such as two dates, are left to QVariant's own comparison.
    return a == b;
}

QString logText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

// The numbers 0, -1 and -2 are replaced because callers give them meanings of their own: a failed
// delete passed on as 0 would read as a setting stored.
qint32 errorNumber(const DbError &error)
{
    const int number = error.number;
    return number == 0 || number == -1 || number == -2 ? qint32(DbError::Unspecified) : number;
}

qint32 errorNumber(const DbConnection &connection)
{
    return errorNumber(connection.lastError());
}

} // namespace

qint32 ReportDbError(const QString &action, const DbConnection &connection, bool silent)
{
    return ReportDbError(action, connection.lastError(), silent);
}

qint32 ReportDbError(const QString &action, const DbError &error, bool silent)
{
    const qint32 number = errorNumber(error);
    // The description is handed over here alone, as ReportError gets just the action and the
    // number.
    SetLastError(number, error.description);
    ReportError(action, number, silent);
    return number;
}

QVariant ReadSettingFromTableADO(DbConnection *connection, const QString &itemName, const QVariant &defaultValue)
{
    const QString name = itemName.trimmed();
    if (!isOpen(connection) || name.isEmpty())
        return QVariant();
    auto rows = connection->query(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"), {name});
    // A failed query and a missing row end alike, so the caller cannot tell an unreadable table
    // from a setting left at its default.
    if (!rows || rows->eof())
        return defaultValue;
    // The value is taken while the row is still open, before the result set is closed.
    const QVariant value = rows->value(0);
    rows->close();
    return value;
}

qint32 WriteSettingToTableADO(DbConnection *connection, const QString &itemName, const QVariant &value,
                              const QVariant &defaultValue)
{
    // Trimmed as in ReadSettingFromTableADO, so that both work on the same row; the log line below
    // shows the name as the caller gave it.
    const QString name = itemName.trimmed();
    QString start = "Start ADO_DatabaseFunctions:WriteSettingToTableADO Name='" + itemName + "'";
    // A secret is never logged, however the caller spelt or padded its name.
    if (!name.endsWith(QStringLiteral("Password"), Qt::CaseInsensitive))
        start += ", Value='" + logText(value) + "', Default='" + logText(defaultValue) + "'";
    // The indent begun here is ended by a qnOutdent line on each way out; a new early return needs
    // one too.
    WriteDebugLog(start, dbmMax, qnIndent);

    if (!isOpen(connection)) {
        WriteDebugLog(QStringLiteral("Exit ADO_DatabaseFunctions:WriteSettingToTableADO - No DBConnection"), dbmMax,
                      qnOutdent);
        return 0;
    }
    if (name.isEmpty()) {
        WriteDebugLog(QStringLiteral("No ItemName"), dbmMax, qnOutdent);
        return 0;
    }

    qint32 result = 0;
    if (sameSettingValue(value, defaultValue)) {
        WriteDebugLog(QStringLiteral("Set to Default so removing value"), dbmMax);
        // Only a missing result is a failure. A delete that found no row is fine, since the
        // setting was at its default already.
        if (!connection->execute(QStringLiteral("DELETE FROM [Settings] WHERE [Item]=?"), {name}))
            result = errorNumber(*connection);
    } else {
        // The values are bound in the order of the question marks, value before name here and the
        // reverse in the INSERT. A failed update is treated like one that met no row: both go on
        // to the insert.
        const auto changed = connection->execute(QStringLiteral("UPDATE [Settings] SET [Value]=? WHERE [Item]=?"),
                                                 {value, name});
        if (changed && *changed > 0) {
            WriteDebugLog(QStringLiteral("Value UPDATEd"), dbmMax);
        } else {
            WriteDebugLog(QStringLiteral("No UPDATE, so INSERTing"), dbmMax);
            const auto inserted = connection->execute(
                QStringLiteral("INSERT INTO [Settings] ([Item],[Value]) VALUES (?,?)"), {name, value});
            const qint64 rows = inserted ? *inserted : 0;
            WriteDebugLog(QString::number(rows) + QStringLiteral(" INSERTed"), dbmMax);
            result = rows > 0 ? 0 : -1;
        }
    }
    WriteDebugLog(QStringLiteral("Finish ADO_DatabaseFunctions:WriteSettingToTableADO"), dbmMax, qnOutdent);
    return result;
}

qint32 CreateSettingsTableADO(DbConnection *connection)
{
    if (!isOpen(connection))
        return -1;
    TableDef definition;
    definition.TableName = QStringLiteral("Settings");
    // Asks for the first index, MainSettings on Item, to be unique: one row per name, which the
    // reader counts on when it takes the first row.
    definition.FirstIndexUnique = true;
    AddFieldToTableDef(definition, QStringLiteral("Item"), platform::ado::adVarWChar, 250, false);
    AddFieldToTableDef(definition, QStringLiteral("Value"), platform::ado::adLongVarWChar, 0, true);
    AddIndexToTableDef(definition, QStringLiteral("MainSettings"), {QStringLiteral("Item")});
    return CreateTableADO(connection, definition);
}

bool UpdateLastAccessedADO(const QString &dbLocation, const QString &dbConnect, const QString &dbName,
                           const QDateTime &lastAccessed, const QString &software, bool silent, qint32 subType)
{
    // An empty connect text names the old file database, which is not supported here.
    if (dbConnect.isEmpty())
        return false;

    DbConnection connection;
    WriteDebugLog(QStringLiteral("Opening database (ADO)"), dbmNormal);
    if (!connection.open(dbConnect + QStringLiteral(";Initial Catalog=") + dbName)) {
        WriteDebugLog("Failed - " + connection.lastError().description, dbmNormal);
        return false;
    }

    const QString update = QStringLiteral("UPDATE Description SET Description.LastAccessed = ?, "
                                          " Description.LastAccessedSoftware = ?");
    const QVariantList values{lastAccessed, software};
    // A subType of -1 selects the same rows as 0. From 1 up, the number is bound as a third value
    // after the date and the software.
    const QString where = subType < 1
        ? QStringLiteral(" WHERE ((Description.SubType is null) or (Description.SubType=0))")
        : QStringLiteral(" WHERE (Description.SubType=?)");
    const QString place = " in '" + dbLocation + "/" + dbName + "'";
    if (connection.execute(update + where, subType < 1 ? values : values + QVariantList{subType}))
        return true;

    // Only subType 0 is tried again without the filter; for any other, that statement would also
    // stamp rows of other subtypes.
    if (subType != 0) {
        ReportDbError(" updating the Database Last Accessed Information (ADO) for SubType " + QString::number(subType)
                          + place,
                      connection, silent);
        return false;
    }
    // An older Description table has no SubType column: its rows are all the database's own.
    connection.clearError();
    if (connection.execute(update, values))
        return true;
    // The error reported is the second attempt's, as the first was cleared.
    ReportDbError(" updating the Database Last Accessed Information (ADO)" + place, connection, silent);
    return false;
}

bool IsSQLServerConnection(const DbConnection *connection)
{
    return isOpen(connection);
}
