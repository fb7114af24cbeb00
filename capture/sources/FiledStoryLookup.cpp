#include "capture/sources/FiledStoryLookup.h"

#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsEnums.h"
#include "platform/sql/DbConnection.h"

#include <QTime>

FiledStory LookUpFiledStory(cNewsDB &database, qint32 sourceReference, const QString &externalReference,
                            const QDateTime &itemTime)
{
    const std::shared_ptr<platform::DbConnection> connection = database.ADOConnection();
    if (!connection || externalReference.isEmpty())
        return externalReference.isEmpty() ? FiledStory::NotFiled : FiledStory::Unknown;
    // The first edit-history row of a story is written with its first save, and later edits never move
    // it; history dates are UTC to the second.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [SourceReference]=? AND [ExternalReference]=?");
    QVariantList values{sourceReference, externalReference};
    if (itemTime.isValid()) {
        QDateTime since = TimeFunctions::LocalToUtc(itemTime.toLocalTime());
        since.setTime(QTime(since.time().hour(), since.time().minute(), since.time().second()));
        sql += QStringLiteral(" AND (SELECT MIN([ActionDate]) FROM [EditHistory] WHERE [ItemType]=? AND "
                              "[ItemReference]=[Stories].[Reference]) >= ?");
        values << qint32(nitStory) << since;
    }
    std::optional<platform::DbRecordset> rows = connection->query(sql, values);
    if (!rows)
        return FiledStory::Unknown;
    const bool filed = !rows->eof() && rows->value(0).toInt() > 0;
    rows->close();
    return filed ? FiledStory::Filed : FiledStory::NotFiled;
}
