#pragma once

#include <QList>
#include <QString>

#include <optional>

class ItemChangeMarks;
namespace platform {
class DbConnection;
}

// The rows of a deleted story or bulletin, removed on the connection it is given (the database object's,
// or housekeeping's own on its thread), each item in one transaction of its own; what follows outside the
// database (the story's files, its audio, the announcements) is the caller's, on the program's thread.
namespace DeletedRows {

// Who the edit history names as the remover.
struct Editor
{
    QString login;
    QString computer;
};

// A story's rows, as a deletion of the story removes them, with its history row and a new change mark
// for the story lists (marks keeps a mark another unit held back). Gives the media items the story
// linked and no other story links, nothing when a statement failed (the connection's error says why).
std::optional<QList<qint32>> deleteStory(platform::DbConnection &connection, qint32 reference, const Editor &editor,
                                         ItemChangeMarks &marks);
// A bulletin's rows and its history row: False when there was no such bulletin, nothing when a statement
// failed.
std::optional<bool> deleteBulletin(platform::DbConnection &connection, qint32 reference, const Editor &editor);

} // namespace DeletedRows
