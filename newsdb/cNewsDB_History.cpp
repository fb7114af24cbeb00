// The edit history: one row per recorded action on a story, audio item or bulletin.
#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/sql/DbConnection.h"

// Writes and reads the rows of the EditHistory table. AddToEditHistory fills in the time and login
// name its caller left out, then hands over to WriteEditHistory, which works on the connection it
// is given and needs no cNewsDB object. Times arrive as local time and are stored in UTC;
// GetEditHistory returns the rows as stored, so a reader of ActionDate has to convert it back.
bool cNewsDB::AddToEditHistory(enNewsItemType ItemType, qint32 ItemReference, const QDateTime &HistoryDate,
                               const QString &LoginName, const QString &Notes)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:AddToEditHistory"), dbmMax);
    if (!m_context.connection) {
        WriteDebugLog(QStringLiteral("Exit cNewsDB:AddToEditHistory - No NewsADO connection"), dbmMax);
        return false;
    }
    const QDateTime when = GeneralFunctions::IsDateUnset(HistoryDate) ? QDateTime::currentDateTime() : HistoryDate;
    QString login = LoginName;
    // A login name that was passed in wins; then comes the current user, and the workstation's
    // user name only when there is no current user.
    if (login.isEmpty())
        login = m_context.currentUser ? m_context.currentUser->LoginName() : m_context.workstationUserName;
    const bool added = NewsDBContext::WriteEditHistory(*m_context.connection, ItemType, ItemReference, when, login, m_context.computerName, Notes);
    WriteDebugLog(QStringLiteral("Finish cNewsDB:AddToEditHistory"), dbmMax);
    return added;
}

bool NewsDBContext::WriteEditHistory(platform::DbConnection &connection, enNewsItemType ItemType, qint32 ItemReference,
                               const QDateTime &when, const QString &login, const QString &computer,
                               const QString &notes)
{
    // The values are bound: a name or note with quotes is stored as it stands.
    const auto added = connection.execute(
        QStringLiteral("INSERT INTO [EditHistory] (ItemType,ItemReference,ActionDate,LoginName,ComputerName,Notes) "
                       "VALUES (?,?,?,?,?,?)"),
        {qint32(ItemType), ItemReference, TimeFunctions::LocalToUtc(when), login, computer, notes});
    // A failed statement gives no count at all, so that is tested before the count is read.
    return added && *added > 0;
}

std::optional<platform::DbRecordset> cNewsDB::GetEditHistory(enNewsItemType ItemType, qint32 ItemReference,
                                                             const QString &LoginName, const QString &ComputerName)
{
    if (!m_context.connection)
        return std::nullopt;
    // This first condition lets each filter below start with AND, whichever of them are used.
    QString sql = QStringLiteral("SELECT * FROM [EditHistory] WHERE Reference>0");
    QVariantList values;
    // A zero or empty argument means no filter, so four of them return the whole history. Each
    // filter adds its ? and its value together, which keeps the two in step: a story type with
    // ItemReference 12 gives "AND ItemType=? AND ItemReference=?" with the type first and 12
    // second.
    if (ItemType != 0) {
        sql += QStringLiteral(" AND ItemType=?");
        values.append(qint32(ItemType));
    }
    if (ItemReference != 0) {
        sql += QStringLiteral(" AND ItemReference=?");
        values.append(ItemReference);
    }
    if (!LoginName.isEmpty()) {
        sql += QStringLiteral(" AND LoginName=?");
        values.append(LoginName);
    }
    if (!ComputerName.isEmpty()) {
        sql += QStringLiteral(" AND ComputerName=?");
        values.append(ComputerName);
    }
    sql += QStringLiteral(" ORDER BY Reference ASC");
    return m_context.connection->query(sql, values);
}
