/*
 * Exercises cart storage from end to end: media items are saved, read, moved and erased as
 * database rows with an audio file beside them, and the outcome is compared with what listeners
 * and the user are told. Range and number checks run on a PlaySysGeneral with no database. The
 * parameterised tests open a scratch database of the engine under test, and connect has to run
 * before they use audio. From then on the listener collects change reports and the scripted
 * prompter collects messages, so a test can also show that a call stayed quiet.
 */
#include "platform/playout/PlaySysAudio.h"

#include "platform/playout/AudioFile.h"
#include "platform/playout/IAudioCallback.h"
#include "platform/playout/MediaAttributeDefinitions.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "ScriptedPrompter.h"
#include "platform/sql/DbConnection.h"

#include "ScratchDatabase.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// One change report as a listener receives it: an event code and up to two media ids. The codes
// met in these tests are 2 for a save, 6 for a move and 8 for an erase.
struct Report
{
    qint32 code;
    QString id1;
    QString id2;
    friend bool operator==(const Report &, const Report &) = default;
    // GoogleTest finds this operator through argument-dependent lookup and prints a failed
    // comparison with it, instead of showing the raw bytes of the struct.
    friend std::ostream &operator<<(std::ostream &out, const Report &r)
    {
        return out << r.code << " " << r.id1.toStdString() << " " << r.id2.toStdString();
    }
};

// Keeps reports in the order they arrive, so a test can compare the whole sequence and notice an
// extra report as well as a missing one. The other notifications are ignored.
class RecordingListener : public IAudioCallback
{
public:
    void Callback(qint32 EventReference, const QString &HDReference1, const QString &HDReference2, const QString &,
                  bool &) override
    {
        reports.push_back({EventReference, HDReference1, HDReference2});
    }
    void HardDiskItemsFound(HDItemList *, bool &) override {}
    void Progress(qint32, const QString &, qint16, bool &) override {}
    void ProgressStart(qint32, const QString &, bool, bool &) override {}
    void ProgressEnd(qint32, const QString &, bool) override {}

    std::vector<Report> reports;
};

// Silent holds back message windows, not change reports; those need aoNoNotify as well. Calls that
// are expected to fail use this value so that no window is asked for.
constexpr qint32 kSilent = PlaySysAudio::aoDefault | PlaySysAudio::aoSilent;   // -32767

class PlaySysAudioTest : public testing::TestWithParam<testsupport::Engine>
{
protected:
    // Leaves audio null if the database cannot be opened. The prompter is shared between tests, so
    // messages from an earlier one are cleared here. The helper returns void because GoogleTest's
    // fatal assertions can only be used in a void function.
    void connect(const testsupport::ScratchDatabase &db)
    {
        ASSERT_TRUE(general.ConnectWithText(db.connectText())) << general.LastError().toStdString();
        audio = general.GetPlaySysAudio();
        audio->AddCallback(&listener);
        testsupport::prompts().clear();
    }

    // A stored item of news audio with a title, a category and a length.
    void store(qint32 id, const QString &title, qint16 category = 1, float seconds = 30)
    {
        PlayoutMediaItem item;
        item.SetTitle(title);
        item.SetCategory(category);
        item.SetItemType(42);
        item.SetAudioLength(seconds);
        // aoNoNotify keeps set-up saves out of listener.reports, so a test finds there just the
        // reports of the call it checks.
        ASSERT_TRUE(audio->SaveMediaItem(id, item, PlaySysAudio::lkSave, kSilent | PlaySysAudio::aoNoNotify))
            << audio->LastError().toStdString();
    }

    void writeCartFile(qint32 id, const QByteArray &bytes = "RIFF")
    {
        // The path comes from audio itself, so the file lies where a later move or erase will look
        // for it. The tests check its existence or its bytes and do not play it, so any content
        // will do.
        ASSERT_TRUE(testsupport::writeFile(audio->GetCartFilePath(QString::number(id)), bytes));
    }

    bool hasCartFile(qint32 id) const { return QFileInfo::exists(audio->GetCartFilePath(QString::number(id))); }

    PlaySysGeneral general;
    PlaySysAudio *audio = nullptr;
    RecordingListener listener;
};

} // namespace

TEST(PlaySysAudioRanges, InRangeIsInclusiveAndRefusesWhatIsNoNumber)
{
    PlaySysGeneral general;
    PlaySysAudio *audio = general.GetPlaySysAudio();
    struct Case
    {
        const char *id;
        const char *start;
        const char *end;
        bool inside;
    };
    // Both ends belong to the range, so 9001 and 9999 lie inside 9001..9999. A reversed range such
    // as 6..4 holds nothing, an empty or non-numeric text gives false, and blanks around a number
    // are ignored. Zero is accepted here, because the check is about order and not about valid
    // cart numbers.
    const Case cases[] = {
        {"9001", "9001", "9999", true}, {"9999", "9001", "9999", true},  {"9000", "9001", "9999", false},
        {"10000", "9001", "9999", false}, {"5", "5", "5", true},         {"5", "6", "4", false},
        {"", "1", "9", false},          {"x", "1", "9", false},          {"5", "", "9", false},
        {" 7 ", "1", "9", true},        {"0", "0", "0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " in " << c.start << ".." << c.end);
        EXPECT_EQ(audio->IsMediaIdInRange(c.id, c.start, c.end), c.inside);
    }
}

TEST(PlaySysAudioRanges, ValidCartNumbersRunFromOneToTheHighest)
{
    PlaySysGeneral general;
    PlaySysAudio *audio = general.GetPlaySysAudio();
    const QString highest = audio->MaxMediaIDText();
    EXPECT_EQ(highest, QString::number(PlaySysAudio::kMaxMediaId));
    struct Case { QString id; bool valid; };
    // The complete text has to be a whole number: 12a and 1.5 are refused, not cut down to 12 and
    // 1. Blanks around the number are accepted, and one above the highest is already too much.
    const Case cases[] = {
        {"1", true}, {" 9001 ", true}, {highest, true}, {QString::number(PlaySysAudio::kMaxMediaId + 1), false},
        {"0", false}, {"-5", false}, {"", false}, {"12a", false}, {"1.5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(audio->IsValidMediaID(c.id), c.valid);
    }
}

TEST(PlaySysAudioRanges, WithoutADatabaseNothingIsFoundOrChanged)
{
    PlaySysGeneral general;
    PlaySysAudio *audio = general.GetPlaySysAudio();
    EXPECT_EQ(audio->GetMediaItem("9001"), nullptr);
    // The text "0" means that no id is free. Zero is not a valid cart number, so a caller cannot
    // confuse it with a result.
    EXPECT_EQ(audio->GetNextFreeMediaId("9001", "9999"), "0");
    PlayoutMediaItem item;
    EXPECT_FALSE(audio->SaveMediaItem(9001, item, PlaySysAudio::lkSave, kSilent));
    EXPECT_FALSE(audio->EraseCart(9001, kSilent));
    EXPECT_FALSE(audio->MoveMediaItem(9001, 9002, kSilent));
    EXPECT_EQ(audio->GetMediaAttributeDefinitions(), nullptr);
    EXPECT_FALSE(audio->LastError().isEmpty());
}

TEST(PlaySysAudioImport, WithoutAConverterNothingIsImported)
{
    PlaySysGeneral general;
    ASSERT_TRUE(general.ConnectToDatabase(PlaySysGeneral::DefaultDatabaseName())) << general.LastError().toStdString();
    const QString file = testsupport::makeScratchFolder("import") + "/report.wav";
    // The source file exists, so it is the missing converter that stops the import. The checks
    // below then show that a failed import leaves neither a stored item nor a cart file behind.
    ASSERT_TRUE(testsupport::writeFile(file, "RIFF"));
    AudioFile description;
    description.SetMediaId(5);
    description.SetFileName(file);
    PlaySysAudio *audio = general.GetPlaySysAudio();
    EXPECT_FALSE(audio->ImportAudioFile(description));
    EXPECT_TRUE(audio->LastError().contains("no audio converter")) << audio->LastError().toStdString();
    EXPECT_EQ(audio->GetMediaItem("5"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(audio->GetCartFilePath("5")));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_P(PlaySysAudioTest, SavedItemReadsBackWithItsFields)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    PlayoutMediaItem item;
    item.SetTitle("News at Nine");
    item.SetCategory(5);
    item.SetItemType(42);
    item.SetText("Body text");
    item.SetAudioLength(61.5f);
    item.SetUserName(1, "editor");
    item.SetExtraText(2, "extra");
    item.SetExtraNumber(3, 77);
    item.SetExtraNote(1, "note");
    ASSERT_TRUE(audio->SaveMediaItem(9012, item, PlaySysAudio::lkSave, -32768));
    // Saving writes back into the item that was passed in: the id comes from the first argument
    // and the creation day is filled in, though neither was set above.
    EXPECT_EQ(item.MediaId(), "9012");
    EXPECT_GT(item.CreatedDay(), 40000);

    const std::shared_ptr<PlayoutMediaItem> read = audio->GetMediaItem("9012", PlaySysAudio::lkRead, false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->MediaId(), "9012");
    EXPECT_EQ(read->Title(), "News at Nine");
    EXPECT_EQ(read->Category(), 5);
    EXPECT_EQ(read->ItemType(), 42);
    EXPECT_EQ(read->Text(), "Body text");
    EXPECT_FLOAT_EQ(read->AudioLength(), 61.5f);
    EXPECT_FLOAT_EQ(read->Length(1), 61.5f);
    EXPECT_EQ(read->UserName(1), "editor");
    EXPECT_EQ(read->ExtraText(2), "extra");
    EXPECT_EQ(read->ExtraNumber(3), 77);
    EXPECT_EQ(read->ExtraNote(1), "note");
    EXPECT_EQ(read->CreatedDay(), item.CreatedDay());
    EXPECT_NEAR(read->CreatedSeconds(), item.CreatedSeconds(), 0.001);

    // Saving again replaces the item: a cleared title and category leave no rows behind.
    read->SetTitle("");
    read->SetCategory(0);
    ASSERT_TRUE(audio->SaveMediaItem(9012, *read, PlaySysAudio::lkSave, kSilent));
    const std::shared_ptr<PlayoutMediaItem> again = audio->GetMediaItem("9012");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Title(), "");
    EXPECT_EQ(again->Category(), 0);
    // The creation day travels with the item that was read, so saving it again keeps the first
    // day.
    EXPECT_EQ(again->CreatedDay(), item.CreatedDay());

    EXPECT_EQ(audio->GetMediaItem("9013"), nullptr);
    EXPECT_EQ(audio->GetMediaItem("nine"), nullptr);
}

TEST_P(PlaySysAudioTest, NextFreeIdIsTheLowestGapOfTheRange)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    for (qint32 id : {9001, 9002, 9004})
        store(id, "cart");
    struct Case
    {
        const char *start;
        const char *end;
        const char *free;
    };
    // With 9001, 9002 and 9004 taken, 9001..9005 gives 9003 and 9004..9010 gives 9005. A full
    // range, a reversed one or one with a non-numeric end gives "0". The range 0..3 starts its
    // search at 1, as ids below one are not valid, and -5..0 therefore has nothing to offer.
    const Case cases[] = {
        {"9001", "9005", "9003"}, {"9001", "9002", "0"}, {"9003", "9003", "9003"}, {"9004", "9010", "9005"},
        {"9002", "9001", "0"},    {"x", "9005", "0"},     {"0", "3", "1"},           {"-5", "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        EXPECT_EQ(audio->GetNextFreeMediaId(c.start, c.end), c.free);
    }
}

TEST_P(PlaySysAudioTest, SaveIsReportedWithTheDecimalId)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    PlayoutMediaItem item;
    ASSERT_TRUE(audio->SaveMediaItem(9050, item, PlaySysAudio::lkSave, kSilent));
    ASSERT_TRUE(audio->SaveMediaItem(9051, item, PlaySysAudio::lkSave, kSilent | PlaySysAudio::aoNoNotify));
    // The second save succeeds too, but aoNoNotify holds back its report, so 9050 stands alone. A
    // save leaves the second id empty.
    EXPECT_EQ(listener.reports, std::vector<Report>({{2, "9050", ""}}));
}

TEST_P(PlaySysAudioTest, MoveTakesRowsAndFileAlong)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    store(9101, "Flood", 4);
    writeCartFile(9101, "audio bytes");
    ASSERT_TRUE(audio->MoveMediaItem(9101, 9105, kSilent));

    EXPECT_EQ(audio->GetMediaItem("9101"), nullptr);
    const std::shared_ptr<PlayoutMediaItem> moved = audio->GetMediaItem("9105");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Title(), "Flood");
    EXPECT_EQ(moved->Category(), 4);
    EXPECT_FALSE(hasCartFile(9101));
    EXPECT_EQ(testsupport::readFile(audio->GetCartFilePath("9105")), "audio bytes");
    // A move is one report with the old id first and the new id second, not an erase followed by a
    // save.
    EXPECT_EQ(listener.reports, std::vector<Report>({{6, "9101", "9105"}}));

    // A new item may take the freed id at once.
    store(9101, "Next");
    EXPECT_EQ(audio->GetMediaItem("9101")->Title(), "Next");
}

TEST_P(PlaySysAudioTest, MoveRefusesAMissingSourceOrATakenTarget)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    store(9101, "one");
    store(9102, "two");
    struct Case
    {
        qint32 from;
        qint32 to;
    };
    // In turn these are a taken target, a missing source, a move onto itself and a target of 0,
    // which is no valid cart number. Each has to fail before any row changes, as the titles
    // checked below show.
    for (const Case &c : {Case{9101, 9102}, Case{9200, 9201}, Case{9101, 9101}, Case{9101, 0}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_FALSE(audio->MoveMediaItem(c.from, c.to, kSilent));
        EXPECT_FALSE(audio->LastError().isEmpty());
    }
    EXPECT_EQ(audio->GetMediaItem("9101")->Title(), "one");
    EXPECT_EQ(audio->GetMediaItem("9102")->Title(), "two");
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_P(PlaySysAudioTest, EraseFollowsItsOptionWord)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    struct Case
    {
        const char *name;
        qint32 options;
        bool reported;
    };
    // The options are bits: 1 | -32768 is -32767, and adding 16384 makes it -16383. The 16384 bit
    // alone decides whether the erase is reported; the silent bit has no effect on that.
    const Case cases[] = {
        {"plain", 1, true},
        {"silent", 1 | -32768, true},
        {"quiet", 1 | 16384, false},
        {"silent and quiet", 1 | -32768 | 16384, false},
    };
    qint32 id = 9300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on an id of its own, 9301 to 9304, so nothing left by one case can
        // affect the next.
        ++id;
        store(id, "cart");
        writeCartFile(id);
        // Removes the erase report of the previous case; the store above adds none.
        listener.reports.clear();
        ASSERT_TRUE(audio->EraseCart(id, c.options));
        EXPECT_EQ(audio->GetMediaItem(QString::number(id)), nullptr);
        EXPECT_FALSE(hasCartFile(id));
        if (c.reported)
            EXPECT_EQ(listener.reports, std::vector<Report>({{8, QString::number(id), ""}}));
        else
            EXPECT_TRUE(listener.reports.empty());
    }
    EXPECT_FALSE(audio->EraseCart(9999, kSilent));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_P(PlaySysAudioTest, AFailureShowsAMessageOnlyWhenNotSilent)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    EXPECT_FALSE(audio->MoveMediaItem(9400, 9401, kSilent));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
    // The same failing move with the silent bit left out: now exactly one message appears, and it
    // names the missing source.
    EXPECT_FALSE(audio->MoveMediaItem(9400, 9401, 1));
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(testsupport::prompts().shown().first().text.contains("9400"));
}

TEST_P(PlaySysAudioTest, ListenersComeAndGo)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    RecordingListener second;
    audio->AddCallback(&second);
    audio->AddCallback(&second);   // one registration
    PlayoutMediaItem item;
    ASSERT_TRUE(audio->SaveMediaItem(9501, item, PlaySysAudio::lkSave, kSilent));
    audio->RemoveCallback(&listener);
    ASSERT_TRUE(audio->SaveMediaItem(9502, item, PlaySysAudio::lkSave, kSilent));
    // The first listener was removed between the two saves and has seen just 9501. The second was
    // added twice, yet it hears of each save once.
    EXPECT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(second.reports, std::vector<Report>({{2, "9501", ""}, {2, "9502", ""}}));
    // This listener is a local object that ends before the fixture's PlaySysGeneral does, so its
    // address must be taken out of the registration first.
    audio->RemoveCallback(&second);
}

TEST_P(PlaySysAudioTest, AttributeDefinitionsHoldTheAudioCategories)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    connect(db);
    MediaAttributeDefinitions *definitions = audio->GetMediaAttributeDefinitions();
    ASSERT_NE(definitions, nullptr);
    ASSERT_EQ(definitions->ValueCount(1, 42), 1);
    const std::optional<MediaAttributeValue> first = definitions->Value(1, 42, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Number, 1);
    EXPECT_EQ(first->Name, "News Audio");

    ASSERT_TRUE(definitions->DefineValue(1, 42, 2, {7, 0x00FF00, "Sport"}));
    // The count is the highest defined index plus one, not the number of defined values: index 0
    // and index 2 give 3. Callers going through the indexes must expect an empty result for a gap
    // such as index 1.
    EXPECT_EQ(definitions->ValueCount(1, 42), 3);
    EXPECT_FALSE(definitions->Value(1, 42, 1).has_value());   // a gap
    const std::optional<MediaAttributeValue> sport = definitions->Value(1, 42, 2);
    ASSERT_TRUE(sport.has_value());
    // A value's number is separate from its index: 7 is stored at index 2.
    EXPECT_EQ(sport->Number, 7);
    EXPECT_EQ(sport->Colour, 0x00FF00u);
    EXPECT_EQ(definitions->ValueCount(1, 41), 0);
    EXPECT_FALSE(definitions->Value(1, 42, 9).has_value());
}

// Runs the parameterised tests once for each engine that allEngines returns, with the engine's
// name from engineParamName as part of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, PlaySysAudioTest, testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<testing::TestParamInfo<testsupport::Engine>>);
