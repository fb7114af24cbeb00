// Bulletins: a new one and the bulletin list's recordsets (loading, saving and deleting one is BulletinStore's).

#include "newsdb/cNewsDB.h"

#include "common/DebugLog.h"
#include "newsmodel/cNewsBulletin.h"
#include "platform/sql/DbConnection.h"

namespace {

// Builds and runs the SELECT behind the bulletin list, reads a single bulletin's row with the same
// columns, and makes blank bulletin objects. BulletinsDisplayStatement puts the list's text
// together and gives nothing unless the connection is open. GetBulletinsDisplayRS runs that
// statement and passes a missing statement and a failed query alike to failDisplayList. The
// single-row read goes straight to the connection and fails quietly.
const QString kDisplayColumns =
    QStringLiteral("SELECT [Reference],[Category],[Title],[Created],[LastModified],[Locked] FROM [Bulletins]");

const QString kBulletinsDisplayAction = QStringLiteral("reading the Bulletins for Display from the database");

} // namespace

std::shared_ptr<cNewsBulletin> cNewsDB::GetNewBulletin()
{
    auto bulletin = std::make_shared<cNewsBulletin>();
    bulletin->SetCategory(0);
    return bulletin;
}

// The clauses come without their keywords and go into the text as they stand, so values belong in
// Parameters, one for each ? and in the same order. With sqlWhere "[Category]=?" and sqlOrder
// "[Title]" the text ends in " WHERE [Category]=? ORDER BY [Title]".
std::optional<cNewsDB::DisplayListStatement> cNewsDB::BulletinsDisplayStatement(const QString &sqlWhere,
                                                                                const QString &sqlOrder,
                                                                                const QVariantList &Parameters) const
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return std::nullopt;
    QString statement = kDisplayColumns;
    if (!sqlWhere.isEmpty())
        statement += QStringLiteral(" WHERE ") + sqlWhere;
    if (!sqlOrder.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + sqlOrder;
    return DisplayListStatement{m_context.connection->connectText(), statement, Parameters, kBulletinsDisplayAction};
}

std::optional<platform::DbRecordset> cNewsDB::GetBulletinsDisplayRS(const QString &sqlWhere, const QString &sqlOrder)
{
    return GetBulletinsDisplayRS(sqlWhere, sqlOrder, {});
}

std::optional<platform::DbRecordset> cNewsDB::GetBulletinsDisplayRS(const QString &sqlWhere, const QString &sqlOrder,
                                                                    const QVariantList &Parameters)
{
    WriteDebugLog(QStringLiteral("Start cNewsDB:GetBulletinsDisplayRS"), dbmMax, qnIndent);
    std::optional<platform::DbRecordset> rs;
    if (const auto statement = BulletinsDisplayStatement(sqlWhere, sqlOrder, Parameters))
        rs = m_context.connection->query(statement->sql, statement->values);
    // A list without rows is no failure: its recordset is present and merely at its end.
    if (!rs)
        return failDisplayList(QStringLiteral("GetBulletinsDisplayRS"), kBulletinsDisplayAction, m_context.connection.get(),
                               QStringLiteral("No open news database"));
    WriteDebugLog(QStringLiteral("Finish cNewsDB:GetBulletinsDisplayRS"), dbmMax, qnOutdent);
    return rs;
}

std::optional<platform::DbRecordset> cNewsDB::GetBulletinDisplayRS(qint32 Reference)
{
    if (!m_context.StoryDatabaseOpen() || Reference <= 0)
        return std::nullopt;
    auto rs = m_context.connection->query(kDisplayColumns + QStringLiteral(" WHERE [Reference]=?"), {Reference});
    // Unlike the list, a read without a row gives nullopt, so a caller that gets a recordset can
    // read its row at once.
    if (!rs || rs->eof())
        return std::nullopt;
    return rs;
}
