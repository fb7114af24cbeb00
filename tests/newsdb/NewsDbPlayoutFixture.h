#pragma once

// A news database object opened on a scratch database, with a playout system whose media database is a
// second scratch database: what the tests of audio, bulletins, housekeeping and media changes share.

#include <gtest/gtest.h>

#include "NewsDbTestSupport.h"
#include "NewsTemplates.h"
#include "ScratchDatabase.h"
#include "TestHome.h"

#include "common/TimeFunctions.h"
#include "dbsettings/cNewsDBWindows.h"
#include "newsdb/cNewsDB.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "ScriptedPrompter.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"

#include <QProcess>
#include <QUuid>
#include <QVariantMap>

#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace newsdbtest {

// Both scratch databases of one case, copies of an empty news and media database, and the opening of the
// news database object on them.
#define OPEN_NEWS_WITH_PLAYOUT(...)                                                                         \
    QUENSOR_SCRATCH_DB(newsDb, GetParam(), ::newsdbtest::newsTemplate());                                   \
    QUENSOR_SCRATCH_DB(playoutDb, GetParam(), ::newsdbtest::playoutTemplate());                             \
    ASSERT_NO_FATAL_FAILURE(open(newsDb, playoutDb __VA_OPT__(, ) __VA_ARGS__))

class NewsWithPlayoutTest : public ::testing::TestWithParam<testsupport::Engine>
{
protected:
    void SetUp() override
    {
        testsupport::prompts().clear();
        UseNewsDBWindows();
        location = testsupport::makeScratchFolder("news");
    }

    void open(const testsupport::ScratchDatabase &db, const testsupport::ScratchDatabase &playout,
              enNewsAppType applicationType = natCapture)
    {
        ASSERT_TRUE(general.ConnectWithText(playout.connectText())) << general.LastError().toStdString();
        news.SetZephraDatabase(&general);
        InputBoxAnswerer answerer(QStringLiteral("Test Radio"));
        ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), applicationType), 0);
        testsupport::prompts().clear();
    }

    platform::DbConnection &sql() { return *news.ADOConnection(); }
    platform::DbConnection &playoutSql() { return general.GetPlayoutDatabase()->Connection(); }
    PlaySysAudio &audio() { return *general.GetPlaySysAudio(); }

    // Inserts one row (columns and values as given); the new identity, or 0 for a table without one.
    static qint64 insertRow(platform::DbConnection &connection, const QString &table, const QVariantMap &row)
    {
        platform::DbRowWriter writer(connection, table);
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            writer.setValue(it.key(), it.value());
        const std::optional<qint64> added = writer.insert();
        EXPECT_TRUE(added.has_value()) << table.toStdString() << ": " << connection.lastError().description.toStdString();
        return added.value_or(0);
    }

    // The first column of every row of a statement.
    static QVariantList column(platform::DbConnection &connection, const QString &statement,
                               const QVariantList &values = {})
    {
        QVariantList result;
        auto rs = connection.query(statement, values);
        EXPECT_TRUE(rs.has_value()) << connection.lastError().description.toStdString();
        if (rs)
            for (; !rs->eof(); rs->moveNext())
                result << rs->value(0);
        return result;
    }

    static QVariant scalar(platform::DbConnection &connection, const QString &statement, const QVariantList &values = {})
    {
        return column(connection, statement, values).value(0);
    }

    // A story row of a category, created some hours ago (UTC); its Reference.
    qint32 addStory(const QString &title, qint16 category, double hoursAgo, const QVariantMap &more = {})
    {
        QVariantMap row{{QStringLiteral("GUID"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                        {QStringLiteral("Title"), title},
                        {QStringLiteral("Category"), category},
                        {QStringLiteral("Created"), hoursBefore(hoursAgo)},
                        {QStringLiteral("LastModified"), hoursBefore(hoursAgo)}};
        row.insert(more);
        return qint32(insertRow(sql(), QStringLiteral("Stories"), row));
    }

    // A media item of the playout system (news audio unless said), with its title and category.
    void addMedia(qint32 mediaId, const QString &title, qint16 category, qint32 itemType = nitAudio)
    {
        PlayoutMediaItem item;
        item.SetTitle(title);
        item.SetCategory(category);
        item.SetItemType(itemType);
        ASSERT_TRUE(audio().SaveMediaItem(mediaId, item, PlaySysAudio::lkSave,
                                          PlaySysAudio::aoDefault | PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify))
            << audio().LastError().toStdString();
    }

    void linkAudio(qint32 story, qint16 position, qint32 mediaId)
    {
        insertRow(sql(), QStringLiteral("StoriesAudio"),
                  {{QStringLiteral("StoryReference"), story}, {QStringLiteral("Position"), position},
                   {QStringLiteral("HDReference"), QString::number(mediaId)}});
    }

    QStringList linksOf(qint32 story)
    {
        QStringList ids;
        for (const QVariant &id :
             column(sql(), QStringLiteral("SELECT HDReference FROM StoriesAudio WHERE StoryReference=? ORDER BY Position"),
                    {story}))
            ids << id.toString();
        return ids;
    }

    QStringList historyNotes(enNewsItemType type, qint32 reference)
    {
        QStringList notes;
        for (const QVariant &note : column(sql(),
                                           QStringLiteral("SELECT Notes FROM EditHistory WHERE ItemType=? AND "
                                                          "ItemReference=? ORDER BY Reference"),
                                           {qint32(type), reference}))
            notes << note.toString();
        return notes;
    }

    // A UTC time some hours ago, as the tables store it.
    static QDateTime hoursBefore(double hours)
    {
        return TimeFunctions::UtcNow().addSecs(qint64(-hours * 3600));
    }

    static void refuseRows(platform::DbConnection &connection, const QString &table, const QString &event,
                           const QString &condition)
    {
        newsdbtest::refuseRows(connection, table, event, condition);
    }

    PlaySysGeneral general;
    cNewsDB news;
    QString location;
};

} // namespace newsdbtest
