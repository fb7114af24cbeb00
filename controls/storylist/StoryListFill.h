#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QtGlobal>
#include <QRgb>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListReader.h"
#include "controls/storylist/StoryListRecord.h"
#include "newsdb/cNewsDB.h"
#include "platform/sql/DbError.h"
#include "platform/sql/DbRecordset.h"

// A refill of the story list under way, between the queued steps that take its rows: where they come
// from (the list's reader, or a recordset read here when the fill never yields), where the new rows
// have come to (they are written over the rows on screen from the top), and the selection and scroll
// position it keeps for the rows that are still listed.
struct StoryListFill
{
    StoryListQuery query;
    qint32 itemType = 0;
    // Read here, in one go.
    struct Local
    {
        std::optional<platform::DbRecordset> rs;
        std::optional<StoryListColumns> columns;   // of rs, once its first row is read
        std::optional<StoryListRecord> current;    // rs's current row, once read
    } local;
    // Read by the reader: its statement, the rows it gave that are not taken yet, and its end.
    std::optional<cNewsDB::DisplayListStatement> statement;
    // Kept as the reader gave them, batch by batch: a reader ahead of the window leaves many thousands
    // waiting, which are never moved again to make room or to take the first.
    std::deque<std::vector<StoryListRecord>> records;
    size_t nextRecord = 0;   // in the first batch
    StoryListReader::Batches spent;   // batches whose rows are taken, to give back to the reader
    bool readEnded = false;
    std::optional<platform::DbError> readError;
    QElapsedTimer sinceRecords;                // since the reader last gave rows
    QHash<qint16, quint16> categoryPictures;   // category number -> picture index, for this fill's rows
    QHash<qint32, std::pair<QRgb, QRgb>> rowColours;   // back colour value -> the row's back and text
    qint32 pauseEvery = 0;
    // What every row of the fill is shown against, looked up once: the user's choice of category colours
    // (a preference read is a lookup by name), and the clock the rows' read state goes by.
    bool categoryColours = false;
    QDateTime now;
    // The database's change marks as they stood before the rows were read: a change while they are read
    // leaves another mark, which the next look of the timer finds.
    QString changeMarks[3];
    bool yielded = false;              // the step to come follows a yield
    int rowCounter = 0;                // rows read (the grid rows 1 to rowCounter are the new ones, or wait in batch)
    int written = 0;                   // rows put into the grid
    std::vector<StoryListRow> batch;   // rows read, not yet in the grid
    int screenEnd = 1;                 // the grid rows down to the bottom of the screen when the fill began
    QElapsedTimer sinceFlush;          // since rows last went into the grid
    bool stopped = false;              // ended before the recordset's end
    // What the fill keeps of the rows still listed.
    struct Place
    {
        // The row to keep selected: its reference, the grid row it had, and where it was read again (0: not yet).
        qint32 reselect = 0;
        int previousRow = 0;
        int rowToSelect = 0;
        // The top row on screen: its reference and where it was read again; the scroll position the fill
        // last left, so that a user who scrolls meanwhile is not moved back.
        qint32 topReference = 0;
        int topRow = 0;
        bool topPlaced = false;
        int scrollValue = 0;
    } place;

    bool fromReader() const { return statement.has_value(); }
};
