// The rows of a deleted story or bulletin, removed in one transaction on the connection given.

#include "newsdb/DeletedRows.h"
#include "newsdb/ItemChangeMarks.h"
#include "newsdb/NewsDBContext.h"

#include "platform/sql/DbConnection.h"

#include <QDateTime>

namespace DeletedRows {

// An empty list and no list differ: the first means the rows are gone and no media needs erasing,
// the second that nothing was deleted. A reference without a story still succeeds and gets its
// history row.
std::optional<QList<qint32>> deleteStory(platform::DbConnection &connection, qint32 reference, const Editor &editor,
                                         ItemChangeMarks &marks)
{
    // The media items to erase are chosen from the links as they stood.
    QList<qint32> unshared;
    // Returning false from the block undoes every statement in it, the history row included. Of
    // the mark's results only Failed does so.
    const bool deleted = connection.runAtomically([&] {
        const QVariantList key{reference};
        for (const char *statement : {"DELETE FROM [Stories] WHERE [Reference]=?",
                                      "DELETE FROM [StoryDestinations] WHERE [StoryReference]=?",
                                      "DELETE FROM [StoryAttachments] WHERE [StoryReference]=?"})
            if (!connection.execute(QString::fromLatin1(statement), key))
                return false;
        // The links must be read before their rows are deleted below, or the media items would be
        // unknown.
        auto links = connection.query(QStringLiteral("SELECT HDReference from StoriesAudio WHERE StoryReference=?"), key);
        if (!links)
            return false;
        QStringList mediaIds;
        for (; !links->eof(); links->moveNext())
            mediaIds.append(links->value(0).toString());
        // The numbers are copied out and the result closed before the loop runs further queries on
        // the same connection.
        links->close();
        for (const QString &mediaId : mediaIds) {
            auto others = connection.query(QStringLiteral("SELECT COUNT([StoryReference]) FROM [StoriesAudio] "
                                                          "WHERE [StoryReference]<>? AND [HDReference]=?"),
                                           {reference, mediaId});
            const qint32 number = mediaId.toInt();
            // A failed count leaves the item out, so media is listed only when proven unshared. If
            // the story links 40, 40 and 52, and another story links 52, the list is just 40.
            if (others && !others->eof() && others->value(0).toLongLong() == 0 && !unshared.contains(number))
                unshared.append(number);
        }
        if (!connection.execute(QStringLiteral("DELETE FROM [StoriesAudio] WHERE [StoryReference]=?"), key))
            return false;
        // The lists of other programs see the story go at their next look.
        return NewsDBContext::WriteEditHistory(connection, nitStory, reference, QDateTime::currentDateTime(), editor.login,
                                         editor.computer, QStringLiteral("Story Deleted"))
            && marks.mark(connection, nitStory) != ItemChangeMarks::Result::Failed;
    });
    // The list may be partly filled when a later statement fails, so it is dropped here.
    if (!deleted)
        return std::nullopt;
    return unshared;
}

// Unlike deleteStory, this tells a missing bulletin from a deleted one, by the number of rows the
// first statement removed.
std::optional<bool> deleteBulletin(platform::DbConnection &connection, qint32 reference, const Editor &editor)
{
    qint64 deleted = 0;
    const bool done = connection.runAtomically([&] {
        const auto rows = connection.execute(QStringLiteral("DELETE FROM [Bulletins] WHERE [Reference]=?"), {reference});
        if (!rows)
            return false;
        deleted = *rows;
        // Items are removed even when the bulletin row was already gone, which clears leftovers.
        // The history row is written only for a bulletin that existed.
        return connection.execute(QStringLiteral("DELETE FROM [BulletinItems] WHERE [BulletinReference]=?"), {reference})
                   .has_value()
            && (deleted == 0
                || NewsDBContext::WriteEditHistory(connection, nitBulletin, reference, QDateTime::currentDateTime(),
                                             editor.login, editor.computer, QStringLiteral("Bulletin Deleted")));
    });
    if (!done)
        return std::nullopt;
    return deleted > 0;
}

} // namespace DeletedRows
