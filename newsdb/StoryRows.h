#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class cNewsDB;
class cNewsStory;
class cStoryDestination;
namespace platform {
class DbConnection;
class DbRowWriter;
}

// The pieces of a story's save that write its rows, shared by SaveStory and its save on a writer
// connection of its own (cNewsDB_SaveStoryApart.cpp). Each works on the connection it is given, so it
// runs on whichever thread that connection belongs to.
namespace StoryRows {

// A local date as the UTC value a column stores; Null for no date.
QVariant storedDate(const QDateTime &date);
// The first character below 32 of text that is not one of allowed, as "[Code &HH]"; "" when none.
QString firstInvalidCode(const QString &text, const QString &allowed);
// The columns of the story's Stories row, in the order they are set.
void setStoryColumns(platform::DbRowWriter &row, const cNewsStory &story);
// How a stored story's row came out of its update.
enum class RowUpdate { Written, Gone, Changed, Failed };
// The row of a story read with readStamp brought up to row's columns (setStoryColumns), keeping the lock
// bit the row holds (only SetStoryLock changes it): Gone when no row has the reference, Changed (the
// connection's error set to DbError::RowChanged) when someone saved it after this copy was read.
RowUpdate updateStoryRow(platform::DbConnection &connection, platform::DbRowWriter &row, qint32 reference,
                         qint32 flags, const QDateTime &readStamp);
// One row per destination of the story and no other.
bool writeDestinations(platform::DbConnection &connection, qint32 reference,
                       const QList<std::shared_ptr<cStoryDestination>> &destinations, bool newStory);
// The story's link rows in step with its audio list.
bool writeAudioLinks(platform::DbConnection &connection, qint32 reference, const QStringList &mediaIds, bool newStory);
// The story's title and plain text onto each linked media item that may be changed and is usable.
void updateMediaItems(cNewsDB &db, const cNewsStory &story, const QStringList &mediaIds, const QString &plainBody);

} // namespace StoryRows
