#pragma once

// What the story tests share: a news database opened through cNewsDB on the engine of the case, an
// optional playout media database beside it, recorders of the object's events and small readers of
// the tables.

#include <gtest/gtest.h>

#include "NewsDbTestSupport.h"
#include "NewsTemplates.h"
#include "ScratchDatabase.h"
#include "TestHome.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "newsmodel/cNewsStory.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "ScriptedPrompter.h"
#include "platform/sql/DbConnection.h"
#include "platform/sql/DbRowWriter.h"

#include <QDateTime>
#include <QDir>

#include <ctime>
#include <vector>

namespace storytest {

struct SavedEvent
{
    qint32 reference;
    cNewsStory *story;
    bool edited;
};

struct DeletedEvent
{
    enNewsItemType type;
    qint32 reference;
    friend bool operator==(const DeletedEvent &, const DeletedEvent &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const DeletedEvent &e)
{
    return out << int(e.type) << ":" << e.reference;
}

class StoryDatabaseTest : public ::testing::TestWithParam<testsupport::Engine>
{
protected:
    void SetUp() override
    {
        // Local time with a daylight-saving change, whatever the machine's zone is.
        qputenv("TZ", "Europe/London");
        tzset();
        testsupport::prompts().clear();
        QObject::connect(&news, &cNewsDB::StorySaved, [this](qint32 reference, cNewsStory *story, bool edited) {
            saved.push_back({reference, story, edited});
        });
        QObject::connect(&news, &cNewsDB::ItemDeleted, [this](enNewsItemType type, qint32 reference) {
            deleted.push_back({type, reference});
        });
    }

    // Opens the scratch database as a news database in a working folder of its own; the welcome story
    // of the first opening (the template's, on a copy) is removed again, so that every case starts
    // without stories.
    void open(const testsupport::ScratchDatabase &db, enNewsAppType type = natCapture)
    {
        location = testsupport::makeScratchFolder("news-" + db.name());
        ASSERT_EQ(news.OpenNewsDatabase(location, db.serverText(), db.name(), type), 0);
        ASSERT_TRUE(news.ADOConnection() && news.ADOConnection()->isOpen());
        for (const QString table : {"Stories", "StoriesAudio", "StoryDestinations", "StoryAttachments", "EditHistory"})
            ASSERT_TRUE(sql().execute("DELETE FROM [" + table + "]")) << sql().lastError().description.toStdString();
        saved.clear();
        deleted.clear();
    }

    // A playout media database for the linked audio, with the alter range 9000 to 9999.
    void connectPlayout(const testsupport::ScratchDatabase &db)
    {
        ASSERT_TRUE(general.ConnectWithText(db.connectText())) << general.LastError().toStdString();
        news.SetZephraDatabase(&general);
        ASSERT_NE(news.PlayoutSysAudio(), nullptr);
        news.Settings()->SetAlterAudioRangeStart(9000);
        news.Settings()->SetAlterAudioRangeEnd(9999);
    }

    // A stored media item of news audio.
    void storeMedia(qint32 id, const QString &title, float seconds = 30)
    {
        PlayoutMediaItem item;
        item.SetTitle(title);
        item.SetItemType(nitAudio);
        item.SetAudioLength(seconds);
        ASSERT_TRUE(news.PlayoutSysAudio()->SaveMediaItem(
            id, item, PlaySysAudio::lkSave, PlaySysAudio::aoDefault | PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify))
            << news.PlayoutSysAudio()->LastError().toStdString();
    }

    std::shared_ptr<PlayoutMediaItem> media(qint32 id)
    {
        return news.PlayoutSysAudio()->GetMediaItem(QString::number(id));
    }

    void linkMedia(cNewsStory &story, qint32 id)
    {
        auto item = media(id);
        ASSERT_NE(item, nullptr) << "media " << id;
        story.HDItems()->Add(item);
    }

    // A new story that passes every check.
    std::shared_ptr<cNewsStory> newStory(const QString &title = "Council meets", const QString &body = "<p>Text</p>")
    {
        auto story = news.GetNewStory();
        story->SetTitle(title);
        story->SetBody(body);
        return story;
    }

    // A saved story's reference (0 when the save failed).
    qint32 save(const QString &title = "Council meets", const QString &body = "<p>Text</p>")
    {
        auto story = newStory(title, body);
        return news.SaveStory(story.get(), false) ? story->Reference() : 0;
    }

    platform::DbConnection &sql() { return *news.ADOConnection(); }

    qint64 count(const QString &statement, const QVariantList &values = {})
    {
        auto rs = sql().query(statement, values);
        return rs && !rs->eof() ? rs->value(0).toLongLong() : -1;
    }

    // The values of one column of a statement's rows, as text ("<null>" for Null).
    QStringList column(const QString &statement, const QVariantList &values = {})
    {
        QStringList result;
        auto rs = sql().query(statement, values);
        if (!rs)
            return {"<failed>"};
        for (; !rs->eof(); rs->moveNext())
            result << (rs->value(0).isNull() ? QStringLiteral("<null>") : rs->value(0).toString());
        return result;
    }

    QString storyFiles() const { return location + "/StoryFiles"; }

    // Makes every insert into EditHistory fail, as a broken or full history table would.
    void refuseHistoryInserts()
    {
        if (GetParam() == testsupport::Engine::SQLite) {
            ASSERT_TRUE(sql().executeNative("CREATE TRIGGER refuse_history BEFORE INSERT ON EditHistory "
                                            "BEGIN SELECT RAISE(ABORT, 'history refused'); END"));
        } else {
            ASSERT_TRUE(sql().executeNative("CREATE FUNCTION refuse_history() RETURNS trigger AS $$ "
                                            "BEGIN RAISE EXCEPTION 'history refused'; END $$ LANGUAGE plpgsql"));
            ASSERT_TRUE(sql().executeNative("CREATE TRIGGER refuse_history BEFORE INSERT ON edithistory "
                                            "FOR EACH ROW EXECUTE FUNCTION refuse_history()"));
        }
    }

    newsdbtest::InputBoxAnswerer answerer;
    PlaySysGeneral general;   // before news: the news object leaves its audio object's listeners first
    cNewsDB news;
    QString location;
    std::vector<SavedEvent> saved;
    std::vector<DeletedEvent> deleted;
};

} // namespace storytest
