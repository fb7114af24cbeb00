/*
 * Puts one aggregate query to the stories and their edit history and turns its single value into a
 * three-way answer. A missing connection or a failed query gives Unknown, but an empty external
 * reference is NotFiled without asking.
 */
#include "capture/sources/FiledStoryLookup.h"

#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/NewsEnums.h"
#include "platform/sql/DbConnection.h"

#include <QTime>

FiledStory LookUpFiledStory(cNewsDB &database, qint32 sourceReference, const QString &externalReference,
                            const QDateTime &itemTime, qint32 *reference)
{
    if (reference)
        *reference = 0;
    const std::shared_ptr<platform::DbConnection> connection = database.ADOConnection();
    if (!connection || externalReference.isEmpty())
        return externalReference.isEmpty() ? FiledStory::NotFiled : FiledStory::Unknown;
    // The first edit-history row of a story is written with its first save, and later edits never move
    // it; history dates are UTC to the second.
    QString sql = QStringLiteral("SELECT MIN([Reference]) FROM [Stories] WHERE [SourceReference]=? AND [ExternalReference]=?");
    QVariantList values{sourceReference, externalReference};
    if (itemTime.isValid()) {
        QDateTime since = TimeFunctions::LocalToUtc(itemTime.toLocalTime());
        // The fraction of a second is cut to match the stored dates: an item of 10:00:05.700 saved
        // within that second is stored as 10:00:05 and would otherwise count as saved before it
        // was written.
        since.setTime(QTime(since.time().hour(), since.time().minute(), since.time().second()));
        sql += QStringLiteral(" AND (SELECT MIN([ActionDate]) FROM [EditHistory] WHERE [ItemType]=? AND "
                              "[ItemReference]=[Stories].[Reference]) >= ?");
        values << qint32(nitStory) << since;
    }
    std::optional<platform::DbRecordset> rows = connection->query(sql, values);
    if (!rows)
        return FiledStory::Unknown;
    // MIN over no matching story still gives one row, holding NULL, which toInt turns into 0.
    const qint32 first = rows->eof() ? 0 : rows->value(0).toInt();
    rows->close();
    const bool filed = first > 0;
    if (reference)
        *reference = first;
    return filed ? FiledStory::Filed : FiledStory::NotFiled;
}
