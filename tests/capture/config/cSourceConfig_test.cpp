/*
 * Checks how the settings of a source go into an INI file and come back. SaveToIni writes the text
 * and audio settings, category rules and modifiers and leaves foreign lines alone; LoadFromINI
 * checks the version first, then reads the settings and at the end names the two lists of
 * processed items. The tests look at the stored file through IniFile or as raw bytes, and at
 * messages through the recorded prompts. IniFile keeps a cache, so the tests that rewrite one file
 * for several cases clear it before loading.
 */
#include "capture/config/DefaultFTPPassword.h"
#include "capture/config/cSourceConfig.h"
#include "capture/config/cSourceConfigFile.h"

#include "common/GeneralFunctions.h"
#include "platform/ini/IniFile.h"
#include "platform/secrets/PasswordProtection.h"
#include "ScriptedPrompter.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

using platform::IniFile;

namespace {

QString scratchFile(const char *folder, const char *name = "Wire1.ini")
{
    // Each test passes folder names of its own, so a file left by one test is not loaded by
    // another.
    return testsupport::makeScratchFolder(folder) + QLatin1Char('/') + QLatin1String(name);
}

QByteArray crlf(const QByteArray &text)
{
    // Expects bare LF in the text: a CR LF already there would turn into CR CR LF.
    QByteArray bytes = text;
    bytes.replace("\n", "\r\n");
    return bytes;
}

QStringList promptTexts()
{
    // Keeps the order in which the messages were shown, so a test can check how many there were as
    // well as what they said.
    QStringList texts;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        texts.append(record.text);
    return texts;
}

class SourceConfigTest : public ::testing::Test
{
protected:
    // The record of prompts is shared by the tests. Without the clear, a message from an earlier
    // test would still be there when a later one expects none.
    void SetUp() override { testsupport::prompts().clear(); }
};

// A configuration file in the layout the writer keeps, with comments, unknown keys and an unknown
// section among the known ones. "@...@" marks are replaced by protected passwords.
const char kFullFile[] = R"(; Wire service 1, kept by hand as well
[General]
Version=4.0
Name=Wire One
AutoAssignAudioToStories=1
DefaultCategory=200
DefaultPriority=3
DefaultAudioCategory=7
LocalNote=kept as it is
[TextData]
Type=4
PriorityCode1=FLASH
PriorityCode3=URG
PriorityFieldSearchOrder=4
StoryIndexFilename=http://127.0.0.1/index.html
StoryIndexLatestAtTop=0
StoryCheckInterval=30
StoryPath=ftp://127.0.0.1/stories
ExcludeFolders=Old|Temp
IncludeFolders=
FTPUsername=capture
FTPPassword=@TEXTFTP@
FTPPassiveMode=0
EMailServer=127.0.0.1
EMailUsername=desk
EMailPassword=@MAIL@
DeleteAfterImport=1
StoryLinkedAudioExtensions=wav,mp3
StoryLinkedAudioNormalisePerc=80
StoryIndexStoryFilename.Prefix=href="
StoryIndexStoryFilename.Suffix=">
; the port of the wire printer
Settings=19200,n,8,1
HandShaking=2
DefaultCut=News
ForceNormalFont=0
TextFormat=0
Title.LineNumber=2
Title.Suffix={0D}{0A}
Author.Prefix=By{20}
Author.Suffix={0D}
Category.HTMLCellNumber=3
Body.LineNumber=4
Body.Start=3
Body.Length=2000
Body.CorrectCase=1
MinimumStorySize=90
RemoveChar1=7
RemoveChar2=0
RemoveChar3=0
RemoveChar4=0
RemoveChar5=127
RemoveSection1.Prefix={3C}!--
RemoveSection1.Suffix=--{3E}
Story.Prefix={02}
Story.Suffix={03}
Unknown.Key=stays
[CategoryCodes]
7=2:2:SPORT
7=4:1:Football: results = in
11=1:0:Weather

[StoryModifiers]
StoryFileFilename.Prefix=news
StoryFileFilename.Suffix=.txt
StoryTitle.Prefix={5B}
[Notes]
Anything=here
[AudioCapture]
Type=2
AudioPath=/srv/audio
ExcludeFolders=
IncludeFolders=Music|Jingles
FTPUsername=anonymous
FTPPassword=@AUDIOFTP@
FTPPassiveMode=1
AudioCheckInterval=45
CreateRemotePreview=0
Format=Type=4;Rate=48000;Channels=2;BitRate=192;Bits=16;Tag=1;WMAProfile=0;WMAProfileText=
[AudioModifiers]
CartTitle.Suffix={20}(wire)
)";

// Builds the bytes at run time, because the passwords have to be put in protected form first. The
// keys of kFullFile must stay in the order and spelling the writer uses, since one test saves what
// it loaded and compares the whole file.
QByteArray fullFile()
{
    QByteArray bytes = crlf(kFullFile);
    bytes.replace("@TEXTFTP@", ProtectPassword("text ftp secret")->toLatin1());
    bytes.replace("@MAIL@", ProtectPassword(QString::fromUtf8("m\u00E4il pass"))->toLatin1());
    bytes.replace("@AUDIOFTP@", ProtectPassword("audio-ftp")->toLatin1());
    return bytes;
}

} // namespace

TEST_F(SourceConfigTest, NewSourceFileHoldsTheKeysInTheirOrder)
{
    const QString file = scratchFile("new-file");
    cSourceConfig config;
    ASSERT_TRUE(config.SaveToIni(file));

    // A new object has no category rules and no modifiers, so CategoryCodes, StoryModifiers and
    // AudioModifiers are not written at all, not even as empty sections.
    EXPECT_EQ(IniFile::sectionNames(file), (QStringList{"General", "TextData", "AudioCapture"}));
    EXPECT_EQ(IniFile::keyNames(file, "General"),
              (QStringList{"Version", "Name", "AutoAssignAudioToStories", "DefaultCategory", "DefaultPriority",
                           "DefaultAudioCategory"}));
    EXPECT_EQ(IniFile::readText(file, "General", "Version"), "4.0");
    // No field rule key and no priority code, but all five removal characters, each 0.
    EXPECT_EQ(IniFile::keyNames(file, "TextData"),
              (QStringList{"Type", "PriorityFieldSearchOrder", "StoryIndexFilename", "StoryIndexLatestAtTop",
                           "StoryCheckInterval", "StoryPath", "ExcludeFolders", "IncludeFolders", "FTPUsername",
                           "FTPPassword", "FTPPassiveMode", "EMailServer", "EMailUsername", "EMailPassword",
                           "DeleteAfterImport", "StoryLinkedAudioExtensions", "StoryLinkedAudioNormalisePerc",
                           "Settings", "HandShaking", "DefaultCut", "ForceNormalFont", "TextFormat",
                           "MinimumStorySize", "RemoveChar1", "RemoveChar2", "RemoveChar3", "RemoveChar4",
                           "RemoveChar5"}));
    // The fallback "absent" tells a missing key from one that is stored as 0.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(IniFile::readText(file, "TextData", QStringLiteral("RemoveChar%1").arg(i), "absent"), "0");
    EXPECT_EQ(IniFile::keyNames(file, "AudioCapture"),
              (QStringList{"Type", "AudioPath", "ExcludeFolders", "IncludeFolders", "FTPUsername", "FTPPassword",
                           "FTPPassiveMode", "AudioCheckInterval", "CreateRemotePreview", "Format"}));
    EXPECT_EQ(IniFile::readText(file, "AudioCapture", "Format"), cSourceAudio::NewAudioFormat().FormatText());
}

TEST_F(SourceConfigTest, RulesAndModifiersStandWhereTheirGroupsFall)
{
    const QString file = scratchFile("groups");
    cSourceConfig config;
    cSourceText &text = config.TextConfiguration();
    text.AddCategoryCode({"SPORT", ccfTitle, ccmContains, 7});
    text.SetPriorityCode(2, "URG");
    text.StoryIndexStoryFilename.SetRawPrefix("href=\"");
    text.ModStoryFileFilename.SetRawSuffix(".txt");
    text.modAuthor.SetRawPrefix("By{20}");
    text.Title.LineNumber = 2;
    text.Title.Length = -4;   // not 0: written, though a load will not take it
    text.RemoveSection(5)->SetRawSuffix("-->");
    text.PublishTime.HTMLCellNumber = 9;
    config.AudioConfiguration().ModCartTitle.SetRawPrefix("W:");
    ASSERT_TRUE(config.SaveToIni(file));

    EXPECT_EQ(IniFile::sectionNames(file), (QStringList{"General", "TextData", "CategoryCodes", "StoryModifiers",
                                                        "AudioCapture", "AudioModifiers"}));
    const QStringList keys = IniFile::keyNames(file, "TextData");
    // True only if both keys are there: a missing a fails the first test, and a missing b has
    // index -1, which no index of a lies below.
    const auto before = [&](const char *a, const char *b) { return keys.indexOf(a) >= 0 && keys.indexOf(a) < keys.indexOf(b); };
    EXPECT_TRUE(before("Type", "PriorityCode2"));
    EXPECT_TRUE(before("PriorityCode2", "PriorityFieldSearchOrder"));
    EXPECT_TRUE(before("StoryLinkedAudioNormalisePerc", "StoryIndexStoryFilename.Prefix"));
    EXPECT_TRUE(before("StoryIndexStoryFilename.Prefix", "Settings"));
    EXPECT_TRUE(before("TextFormat", "Title.LineNumber"));
    EXPECT_TRUE(before("Title.LineNumber", "MinimumStorySize"));
    EXPECT_TRUE(before("RemoveChar5", "RemoveSection5.Suffix"));
    EXPECT_TRUE(before("RemoveSection5.Suffix", "PublishTime.HTMLCellNumber"));
    // Only 0 counts as unset for the writer: Length -4 gets a key, while Start, left at 0, gets
    // none.
    EXPECT_EQ(IniFile::readText(file, "TextData", "Title.Length"), "-4");
    EXPECT_FALSE(keys.contains("Title.Start"));
    // A rule's line is category=fields:match:text. ccfTitle and ccmContains are both 2, so SPORT
    // for category 7 becomes 7=2:2:SPORT.
    EXPECT_EQ(IniFile::sectionLines(file, "CategoryCodes"), QStringList{"7=2:2:SPORT"});
    // Each half of a pair is written by itself: a modifier with just a suffix gets no Prefix key,
    // and the other way round.
    EXPECT_EQ(IniFile::keyNames(file, "StoryModifiers"), (QStringList{"StoryFileFilename.Suffix", "Author.Prefix"}));
    EXPECT_EQ(IniFile::keyNames(file, "AudioModifiers"), QStringList{"CartTitle.Prefix"});
}

TEST_F(SourceConfigTest, AFileWithOnlyTheVersionLoadsEveryDefault)
{
    const QString file = scratchFile("defaults");
    ASSERT_TRUE(testsupport::writeFile(file, "[General]\r\nVersion=4.0\r\n"));
    cSourceConfig config;
    // Set before the load because an absent DefaultCategory or DefaultPriority key leaves what the
    // object already holds, here 123 and 4. A caller can thus supply its own defaults.
    config.DefaultStoryCategory = 123;
    config.DefaultStoryPriority = 4;
    ASSERT_TRUE(config.LoadFromINI(file));

    EXPECT_EQ(config.Name, QString());
    EXPECT_TRUE(config.AutoAssignAudioToStories);
    EXPECT_EQ(config.DefaultStoryCategory, 123);
    EXPECT_EQ(config.DefaultStoryPriority, 4);
    EXPECT_EQ(config.DefaultAudioCategory, 1);

    const cSourceText &text = config.TextConfiguration();
    EXPECT_EQ(text.SourceType, 0);
    EXPECT_TRUE(text.StoryIndexLatestAtTop);
    EXPECT_EQ(text.StoryCheckInterval, 60);
    EXPECT_EQ(text.FTPUsername, "anonymous");
    // An absent FTP password falls back to a default that goes with the user name anonymous. The
    // mail password has no such default and stays empty.
    EXPECT_EQ(text.FTPPassword, DefaultFTPPassword());
    EXPECT_TRUE(text.FTPPassiveMode);
    EXPECT_EQ(text.EMailPassword, QString());
    EXPECT_FALSE(text.DeleteAfterImport);
    EXPECT_EQ(text.StoryLinkedAudioExtensions, "wav,mp3,mp2,ogg,wma");
    EXPECT_EQ(text.StoryLinkedAudioNormalisePerc, 63);
    EXPECT_EQ(text.ComPortSettings, "9600,n,8,1");
    EXPECT_TRUE(text.ForceNormalFont);
    EXPECT_EQ(text.MinimumStorySize, 70);
    EXPECT_EQ(text.NumberCategoryCodes(), 0);
    // The list takes the path of the INI file with DSL in place of the extension, so Wire1.ini
    // gives Wire1.DSL beside it. The audio list is named the same way with DAL.
    EXPECT_EQ(text.ProcessedStoryListFileName(), testsupport::homeDir() + "/scratch/defaults/Wire1.DSL");

    const cSourceAudio &audio = config.AudioConfiguration();
    EXPECT_EQ(audio.FTPUsername, "anonymous");
    EXPECT_EQ(audio.FTPPassword, DefaultFTPPassword());
    EXPECT_TRUE(audio.FTPPassiveMode);
    EXPECT_EQ(audio.AudioCheckInterval, 60);
    EXPECT_TRUE(audio.CreateRemotePreview);
    // An absent Format key gives the program's default format. This comes from another function
    // than NewAudioFormat, which a new object starts with, so a change to one does not have to
    // show in the other.
    EXPECT_EQ(audio.AudioFormatClass().FormatText(), cSourceConfig::ProgramDefaultAudioFormat());
    EXPECT_EQ(audio.ProcessedAudioListFileName(), testsupport::homeDir() + "/scratch/defaults/Wire1.DAL");
    EXPECT_TRUE(promptTexts().isEmpty());
}

TEST_F(SourceConfigTest, OnlyVersionFourIsAccepted)
{
    struct Case
    {
        const char *name;
        const char *versionLine;   // nullptr: no "Version" key
        bool accepted;
    };
    // The version is compared as a number, so 4, 4.0 and 4.00 are alike. Text and an empty value
    // are refused just as a missing key is.
    const Case cases[] = {
        {"4", "Version=4", true},      {"4.0", "Version=4.0", true}, {"4.00", "Version=4.00", true},
        {"absent", nullptr, false},    {"empty", "Version=", false}, {"3.5", "Version=3.5", false},
        {"5.0", "Version=5.0", false}, {"text", "Version=four", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        const QString file = scratchFile("version", "Old Wire.ini");
        QByteArray bytes = "[General]\r\n";
        if (c.versionLine)
            bytes += QByteArray(c.versionLine) + "\r\n";
        bytes += "Name=From the file\r\n";
        ASSERT_TRUE(testsupport::writeFile(file, bytes));
        IniFile::clearCache();   // the same file is rewritten in place for every case

        cSourceConfig config;
        config.Name = "before";
        EXPECT_EQ(config.LoadFromINI(file), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(config.Name, "From the file");
            EXPECT_TRUE(promptTexts().isEmpty());
        } else {
            // The version is checked before any setting is read, so a refused file leaves Name as
            // it was and names no list. The one message gives the file's name without its folder.
            EXPECT_EQ(config.Name, "before");
            EXPECT_EQ(config.TextConfiguration().ProcessedStoryListFileName(), QString());
            EXPECT_EQ(promptTexts(), QStringList{"The Configuration File 'Old Wire.ini' is not compatible with this "
                                                 "version of Zephra News Capture"});
        }
    }
}

TEST_F(SourceConfigTest, NoFileNameOrNoContentLoadsNothingSilently)
{
    const QString folder = testsupport::makeScratchFolder("nothing");
    ASSERT_TRUE(testsupport::writeFile(folder + "/Empty.ini", QByteArray()));
    // The empty name, the missing file and the file without bytes are treated alike: false and no
    // message, unlike a wrong version, which is reported. The load must not create the missing
    // file either.
    for (const QString &name : {QString(), folder + "/Missing.ini", folder + "/Empty.ini"}) {
        SCOPED_TRACE(name.toStdString());
        cSourceConfig config;
        config.Name = "unchanged";
        EXPECT_FALSE(config.LoadFromINI(name));
        EXPECT_EQ(config.Name, "unchanged");
    }
    EXPECT_TRUE(promptTexts().isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/Missing.ini"));
}

TEST_F(SourceConfigTest, LoadsTheFileAndSavesItBackUnchanged)
{
    const QString file = scratchFile("full");
    const QByteArray original = fullFile();
    ASSERT_TRUE(testsupport::writeFile(file, original));

    cSourceConfig config;
    ASSERT_TRUE(config.LoadFromINI(file));
    EXPECT_EQ(config.Name, "Wire One");
    EXPECT_EQ(config.DefaultStoryCategory, 200);
    EXPECT_EQ(config.DefaultAudioCategory, 7);

    const cSourceText &text = config.TextConfiguration();
    EXPECT_EQ(text.SourceType, 4);
    EXPECT_EQ(text.PriorityCode(1), "FLASH");
    EXPECT_EQ(text.PriorityCode(2), QString());
    EXPECT_EQ(text.PriorityCode(3), "URG");
    EXPECT_EQ(text.ScanPathExcludeFolders, "Old|Temp");
    EXPECT_EQ(text.FTPPassword, "text ftp secret");
    EXPECT_EQ(text.EMailPassword, QString::fromUtf8("m\u00E4il pass"));
    EXPECT_FALSE(text.FTPPassiveMode);
    EXPECT_EQ(text.StoryIndexStoryFilename.Prefix(), "href=\"");
    EXPECT_EQ(text.ComPortSettings, "19200,n,8,1");
    EXPECT_EQ(text.ComPortHandShake, 2);
    EXPECT_EQ(text.Title.LineNumber, 2);
    // Markers are stored with hex codes in braces: {0D}{0A} is CR LF, {20} a blank, {3C} the sign
    // <. Prefix() and Suffix() give the decoded text, RawPrefix() and RawSuffix() the spelling
    // kept in the file.
    EXPECT_EQ(text.Title.Suffix(), "\r\n");
    EXPECT_EQ(text.Author.Prefix(), "By ");
    EXPECT_EQ(text.Author.RawPrefix(), "By{20}");
    EXPECT_EQ(text.Category.HTMLCellNumber, 3);
    EXPECT_EQ(text.Body.Length, 2000);
    EXPECT_EQ(text.Body.CorrectCase, 0);   // the rule's further keys are not the load's business
    EXPECT_EQ(text.RemoveChar(1), 7);
    EXPECT_EQ(text.RemoveChar(5), 127);
    EXPECT_EQ(text.RemoveSection(1)->Prefix(), "<!--");
    EXPECT_EQ(text.story.Prefix(), QString(QChar(2)));
    EXPECT_EQ(text.ModStoryFileFilename.Prefix(), "news");
    EXPECT_EQ(text.modStoryTitle.Prefix(), "[");
    // Category 7 stands on two lines, so the section has to be read line by line. Reading by key
    // would give one of the two rules and lose the other.
    ASSERT_EQ(text.NumberCategoryCodes(), 3);
    // The text is all that follows the second colon, so "7=4:1:Football: results = in" is category
    // 7, fields 4, match 1, and the later colon and equals sign belong to the text.
    EXPECT_EQ(text.CategoryCode(2), (CategoryCode{"Football: results = in", 4, 1, 7}));
    EXPECT_EQ(text.CategoryCodesForCategory(7).size(), 2);

    const cSourceAudio &audio = config.AudioConfiguration();
    EXPECT_EQ(audio.SourceType, 2);
    EXPECT_EQ(audio.FTPPassword, "audio-ftp");
    EXPECT_EQ(audio.AudioFormatClass().FormatType(), 4);
    EXPECT_EQ(audio.AudioFormatClass().SampleRate(), 48000);
    EXPECT_EQ(audio.AudioFormatClass().BitRate(), 192);
    EXPECT_EQ(audio.ModCartTitle.Suffix(), " (wire)");

    ASSERT_TRUE(config.SaveToIni(file));
    // Comparing bytes covers what the object does not hold: the comments, LocalNote, Unknown.Key,
    // the Notes section, and Body.CorrectCase=1, which must stay although the object has 0 there.
    // The stored passwords must keep the very same protected form as well.
    EXPECT_EQ(testsupport::readFile(file), original);
}

TEST_F(SourceConfigTest, SaveThenLoadGivesTheSameSettings)
{
    const QString file = scratchFile("round-trip");
    cSourceConfig written;
    written.Name = "  Padded name  ";
    written.AutoAssignAudioToStories = true;
    written.DefaultStoryCategory = 250;
    cSourceText &text = written.TextConfiguration();
    text.StoryPath = "/srv/wire";
    text.DefaultCut = "Wire";
    text.Header.Start = 1;
    text.Header.SetRawSuffix("{0D}{0A}{0D}{0A}");
    // The save writes -2, but the load takes only numbers above 0, so the reading object keeps its
    // own 0.
    text.Cut.Length = -2;
    // This does not come back either, as the load leaves CorrectCase alone.
    text.Cut.CorrectCase = 3;
    text.SetRemoveChar(3, 12);
    // The fields of a rule can be joined with |, so one rule may look in both body and title. The
    // same word may stand in several rules, and the order of adding is kept.
    text.AddCategoryCode({"crash", ccfBody | ccfTitle, ccmContains, 30});
    text.AddCategoryCode({"crash", ccfCut, ccmEquals, 31});
    cSourceAudio &audio = written.AudioConfiguration();
    audio.ModAudioFileFilename.SetRawPrefix("{7B}");   // decodes to nothing, stays raw
    audio.AudioFormatClass().SetSampleRate(22050);
    ASSERT_TRUE(written.SaveToIni(file));

    cSourceConfig read;
    ASSERT_TRUE(read.LoadFromINI(file));
    EXPECT_EQ(read.Name, "Padded name");   // blanks at either end do not survive
    EXPECT_TRUE(read.AutoAssignAudioToStories);
    EXPECT_EQ(read.DefaultStoryCategory, 250);
    const cSourceText &readText = read.TextConfiguration();
    EXPECT_EQ(readText.StoryPath, "/srv/wire");
    EXPECT_EQ(readText.DefaultCut, "Wire");
    EXPECT_EQ(readText.Header.Start, 1);
    EXPECT_EQ(readText.Header.RawSuffix(), "{0D}{0A}{0D}{0A}");
    EXPECT_EQ(readText.Cut.Length, 0);
    EXPECT_EQ(readText.Cut.CorrectCase, 0);
    EXPECT_EQ(readText.RemoveChar(3), 12);
    ASSERT_EQ(readText.NumberCategoryCodes(), 2);
    EXPECT_EQ(readText.CategoryCode(2), text.CategoryCode(2));
    EXPECT_EQ(read.AudioConfiguration().ModAudioFileFilename.RawPrefix(), "{7B}");
    EXPECT_EQ(read.AudioConfiguration().AudioFormatClass().SampleRate(), 22050);

    // A second load into the same object appends the rules once more.
    ASSERT_TRUE(read.LoadFromINI(file));
    // Two rules from the first load and the same two again. To hold just the file's rules, load
    // into a fresh object.
    EXPECT_EQ(read.TextConfiguration().NumberCategoryCodes(), 4);
}

// Times the file was put in place (renamed into its name) while work ran, seen by the kernel's notices.
int renamesInto(const QString &file, const std::function<void()> &work)
{
    // The folder is watched, not the file: a rename puts another file under the name, and a new
    // file is not there yet to be watched. The watch has to stand before work runs. If it cannot
    // be set, -1 comes back, which matches no expected count. A file rewritten in place raises
    // neither notice and would count as 0.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher < 0 || inotify_add_watch(watcher, QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                                         IN_MOVED_TO | IN_CREATE) < 0)
        return -1;
    work();
    int count = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    // The watcher does not block, so read returns -1 once the notices are used up, and the loop
    // ends. A blocking one would wait here for the next change in the folder.
    for (ssize_t length; (length = read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // Notices come for the whole folder, so other names, such as that of a temporary file,
            // are passed over.
            if (event->len > 0 && QFile::decodeName(event->name) == QFileInfo(file).fileName())
                ++count;
            // Notices vary in length: a fixed head, then len bytes with the name and its padding.
            // A step by the head alone would land inside a name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watcher);
    return count;
}

// One save, one write of the file, for a new file and for one with comments and keys of its own.
TEST_F(SourceConfigTest, ASaveWritesTheFileOnce)
{
    const QString fresh = scratchFile("once");
    cSourceConfig config;
    config.Name = "Wire";
    config.TextConfiguration().AddCategoryCode({"crash", ccfBody, ccmContains, 30});
    // ASSERT_TRUE leaves only the lambda, so after a failed save the count is still taken and
    // compared.
    EXPECT_EQ(renamesInto(fresh, [&] { ASSERT_TRUE(config.SaveToIni(fresh)); }), 1);

    const QString kept = scratchFile("once-kept");
    ASSERT_TRUE(testsupport::writeFile(kept, fullFile()));
    cSourceConfig loaded;
    ASSERT_TRUE(loaded.LoadFromINI(kept));
    loaded.Name = "Renamed";
    // The file was put there by writeFile before the watch began, so the one notice counted is the
    // save's own.
    EXPECT_EQ(renamesInto(kept, [&] { ASSERT_TRUE(loaded.SaveToIni(kept)); }), 1);
    const QByteArray saved = testsupport::readFile(kept);
    // The first four lines are compared as one block: the comment stays on top, and the new Name
    // replaces the old one in its place instead of being added at the end.
    EXPECT_TRUE(saved.startsWith("; Wire service 1, kept by hand as well\r\n[General]\r\nVersion=4.0\r\nName=Renamed\r\n"));
    EXPECT_TRUE(saved.contains("; the port of the wire printer\r\n"));
    EXPECT_TRUE(saved.contains("[Notes]\r\nAnything=here\r\n"));
}

// The rule numbers are 16-bit: the most rules a source takes save and load whole, and the save ends.
TEST_F(SourceConfigTest, TheMostRulesASourceTakesSaveAndLoadWhole)
{
    const QString file = scratchFile("many-rules");
    cSourceConfig written;
    cSourceText &text = written.TextConfiguration();
    // AddCategoryCode returns the number of the new rule, counted from 1. Categories run from 1 to
    // 500 and start over, so the last rule, 32767, is word32766 in category 32766 % 500 + 1 = 267.
    for (int i = 0; i < 32767; ++i)
        ASSERT_EQ(text.AddCategoryCode({"word" + QString::number(i), ccfBody, ccmContains, qint16(1 + i % 500)}), i + 1);
    // 32767 is the largest signed 16-bit number. A full source answers 0 and takes nothing, which
    // the line count after the save confirms.
    EXPECT_EQ(text.AddCategoryCode({"one more", ccfBody, ccmContains, 1}), 0);
    ASSERT_TRUE(written.SaveToIni(file));
    EXPECT_EQ(IniFile::sectionLines(file, "CategoryCodes").size(), 32767);

    // Makes the load read the saved file itself rather than what IniFile remembers of it.
    IniFile::clearCache();
    cSourceConfig read;
    ASSERT_TRUE(read.LoadFromINI(file));
    ASSERT_EQ(read.TextConfiguration().NumberCategoryCodes(), 32767);
    EXPECT_EQ(read.TextConfiguration().CategoryCode(32767), text.CategoryCode(32767));
}

// A profile file trims blanks from a value's ends: markers that begin or end with one are stored with
// the blank escaped, and read back as they were set.
TEST_F(SourceConfigTest, MarkersWithBlankEndsSurviveASaveAndALoad)
{
    const QString file = scratchFile("blank-markers");
    cSourceConfig written;
    cSourceText &text = written.TextConfiguration();
    text.Author.SetRawPrefix("By ");
    text.Title.SetRawPrefix(" ");
    text.Body.SetRawSuffix("\t-- ");
    text.modAuthor.SetRawPrefix(" by ");
    written.AudioConfiguration().ModCartTitle.SetRawSuffix(" (wire)");
    ASSERT_TRUE(written.SaveToIni(file));
    // Only the blank at the end is escaped and the letters stay readable. The setter was given a
    // real blank, so the escaping happens on the way to the file, not in the caller.
    EXPECT_EQ(IniFile::readText(file, "TextData", "Author.Prefix"), "By{20}");

    cSourceConfig read;
    ASSERT_TRUE(read.LoadFromINI(file));
    const cSourceText &readText = read.TextConfiguration();
    EXPECT_EQ(readText.Author.Prefix(), "By ");
    EXPECT_EQ(readText.Title.Prefix(), " ");
    EXPECT_EQ(readText.Body.Suffix(), "\t-- ");
    EXPECT_EQ(readText.modAuthor.Prefix(), " by ");
    EXPECT_EQ(read.AudioConfiguration().ModCartTitle.Suffix(), " (wire)");

    // Saving what was read changes nothing.
    const QByteArray before = testsupport::readFile(file);
    ASSERT_TRUE(read.SaveToIni(file));
    // The object now holds what the file gave it, escapes included. Escaping By{20} a second time
    // would make the marker grow or change with each save.
    EXPECT_EQ(testsupport::readFile(file), before);
}

TEST_F(SourceConfigTest, CategoryCodeLinesAreParsedOrIgnored)
{
    const QString file = scratchFile("codes");
    // A rule needs a category that starts with digits, fields other than 0, a match and a text. So
    // 9=2 and 9=2:1 drop out for missing parts, x for its category, 12 for its fields and 13 for
    // its empty text. In 14abc=2x:1y the leading digits count, giving 14, 2 and 1. A dropped line
    // does not make the load fail.
    ASSERT_TRUE(testsupport::writeFile(file, crlf("[General]\nVersion=4\n[CategoryCodes]\n"
                                                  "5=2:2:Weather\n"
                                                  "5=4:1:rain: heavy = yes\n"
                                                  "9=2\n"
                                                  "9=2:1\n"
                                                  "; a comment\n"
                                                  "\n"
                                                  "x=2:2:no category\n"
                                                  "12=0:2:no fields\n"
                                                  "13=2:1:\n"
                                                  "14abc=2x:1y:leading digits\n")));
    cSourceConfig config;
    ASSERT_TRUE(config.LoadFromINI(file));
    const cSourceText &text = config.TextConfiguration();
    ASSERT_EQ(text.NumberCategoryCodes(), 3);
    EXPECT_EQ(text.CategoryCode(1), (CategoryCode{"Weather", 2, 2, 5}));
    EXPECT_EQ(text.CategoryCode(2), (CategoryCode{"rain: heavy = yes", 4, 1, 5}));
    // Dropped lines take no rule number, so the last line of the file is rule 3.
    EXPECT_EQ(text.CategoryCode(3), (CategoryCode{"leading digits", 2, 1, 14}));
}

TEST_F(SourceConfigTest, ASixteenBitValueOutOfRangeStopsTheLoad)
{
    struct Case
    {
        const char *name;
        QByteArray lines;
    };
    // Each case goes past 32767, the most a signed 16-bit number holds: the values 40000 and
    // 70000, and 32768 rules, one more than a source takes. Unlike a malformed rule line, which is
    // skipped, these end the load.
    const Case cases[] = {
        {"handshaking", "[TextData]\nStoryPath=/srv/in\nHandShaking=40000\nDefaultCut=Late\n"},
        {"removal character", "[TextData]\nStoryPath=/srv/in\nDefaultCut=Late\nRemoveChar2=70000\n"},
        {"category number", "[TextData]\nStoryPath=/srv/in\nDefaultCut=Late\n[CategoryCodes]\n40000=2:2:x\n"},
        {"more category rules than a source takes",
         "[TextData]\nStoryPath=/srv/in\nDefaultCut=Late\n[CategoryCodes]\n" + QByteArray("7=2:2:x\n").repeated(32768)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        const QString file = scratchFile("overflow");
        ASSERT_TRUE(testsupport::writeFile(file, crlf("[General]\nVersion=4.0\nName=Overflowing\n" + c.lines)));
        IniFile::clearCache();
        cSourceConfig config;
        EXPECT_FALSE(config.LoadFromINI(file));
        // A failed load is not undone: what was read before the bad value stays in the object. A
        // caller cannot take false to mean that the object is unchanged, as it is after a wrong
        // version.
        EXPECT_EQ(config.Name, "Overflowing");
        const QStringList shown = promptTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("There was a problem Loading Source Settings from INI on line 0"));
        EXPECT_TRUE(shown[0].contains("Overflow"));
        // Nothing after the failing key is read, and the lists are not named.
        EXPECT_EQ(config.AudioConfiguration().ProcessedAudioListFileName(), QString());
        // Only in this file does DefaultCut stand after the bad value, so only here can its empty
        // text show where the load stopped. The name is compared as a QByteArray because == on two
        // char pointers would compare addresses.
        if (QByteArray(c.name) == "handshaking") {
            EXPECT_EQ(config.TextConfiguration().StoryPath, "/srv/in");
            EXPECT_EQ(config.TextConfiguration().DefaultCut, QString());
        }
    }
}

TEST_F(SourceConfigTest, RuleNumbersOfZeroOrBelowLeaveTheRuleAsItWas)
{
    const QString file = scratchFile("rule-numbers");
    ASSERT_TRUE(testsupport::writeFile(
        file, crlf("[General]\nVersion=4.0\n[TextData]\nTitle.Length=-3\nTitle.Start=0\nTitle.Prefix=\n")));
    cSourceConfig config;
    // Values unlike the file's, so that a change would show. In the file, a number of 0 or below
    // and an empty prefix count as not set, and the load passes over them.
    config.TextConfiguration().Title.Length = 5;
    config.TextConfiguration().Title.Start = 2;
    config.TextConfiguration().Title.SetRawPrefix("T:");
    ASSERT_TRUE(config.LoadFromINI(file));
    EXPECT_EQ(config.TextConfiguration().Title.Length, 5);
    EXPECT_EQ(config.TextConfiguration().Title.Start, 2);
    EXPECT_EQ(config.TextConfiguration().Title.RawPrefix(), "T:");

    // A number set to 0 has its key removed by the save instead of written as 0. If the key merely
    // stayed, an old positive number would come back with the next load.
    config.TextConfiguration().Title.Length = 0;
    ASSERT_TRUE(config.SaveToIni(file));
    EXPECT_FALSE(IniFile::keyExists(file, "TextData", "Title.Length"));
    EXPECT_EQ(IniFile::readText(file, "TextData", "Title.Start"), "2");
}

TEST_F(SourceConfigTest, SaveKeepsOtherKeysAndMovesAnOldFileToVersionFour)
{
    const QString file = scratchFile("old-version");
    ASSERT_TRUE(testsupport::writeFile(file, crlf("[General]\nVersion=3.5\nOwner=desk\n")));
    cSourceConfig config;
    // The save needs no load first and does not look at the version already in the file. It turns
    // a file that a load would refuse into one that loads.
    ASSERT_TRUE(config.SaveToIni(file));
    EXPECT_EQ(IniFile::readText(file, "General", "Version"), "4.0");
    EXPECT_EQ(IniFile::readText(file, "General", "Owner"), "desk");
    EXPECT_TRUE(cSourceConfig().LoadFromINI(file));
}

TEST_F(SourceConfigTest, SaveReportsAFailedWrite)
{
    const QString folder = testsupport::makeScratchFolder("failed-write");
    cSourceConfig config;
    EXPECT_FALSE(config.SaveToIni(QString()));

    // A text that cannot be one line of the file: that key fails, the others are still written.
    config.Name = "Wire";
    config.TextConfiguration().DefaultCut = "two\r\nlines";
    // False means that something was not stored, not that nothing was: the file is still created
    // and holds the other keys.
    EXPECT_FALSE(config.SaveToIni(folder + "/Wire.ini"));
    EXPECT_EQ(IniFile::readText(folder + "/Wire.ini", "General", "Name"), "Wire");
    // Format is the last key written to AudioCapture, so finding it shows that the save went on
    // past the failed key.
    EXPECT_TRUE(IniFile::keyExists(folder + "/Wire.ini", "AudioCapture", "Format"));
    EXPECT_FALSE(IniFile::keyExists(folder + "/Wire.ini", "TextData", "DefaultCut"));

    // A file that cannot be written at all.
    QDir(folder).mkdir("IsAFolder.ini");
    // Emptied so that the folder standing in the file's place is the only cause left for the next
    // failure.
    config.TextConfiguration().DefaultCut.clear();
    EXPECT_FALSE(config.SaveToIni(folder + "/IsAFolder.ini"));

    // Each rule is one line of CategoryCodes, so its text cannot hold a line break either.
    // DefaultCut is empty by now, which leaves this rule as the reason for the false.
    config.TextConfiguration().AddCategoryCode({"line\nbreak", ccfBody, ccmContains, 3});
    EXPECT_FALSE(config.SaveToIni(folder + "/Wire.ini"));
}

TEST_F(SourceConfigTest, HandTypedPasswordsAreReadAsTypedAndSavedProtected)
{
    const QString debugFolder = testsupport::makeScratchFolder("debug-log");
    // Logging is turned towards a folder of its own before the first load, so that whatever the
    // loads and saves write to the log is there for the search at the end.
    GeneralFunctions::SetDebugPath(debugFolder);
    GeneralFunctions::SetDebugLevel(10);

    const QString file = scratchFile("passwords");
    ASSERT_TRUE(testsupport::writeFile(
        file, crlf("[General]\nVersion=4.0\n[TextData]\nFTPPassword=typed-Secret1\nEMailPassword=mail-Secret2\n"
                   "[AudioCapture]\nFTPPassword=audio-Secret3\n")));
    cSourceConfig config;
    ASSERT_TRUE(config.LoadFromINI(file));
    EXPECT_EQ(config.TextConfiguration().FTPPassword, "typed-Secret1");
    EXPECT_EQ(config.TextConfiguration().EMailPassword, "mail-Secret2");
    EXPECT_EQ(config.AudioConfiguration().FTPPassword, "audio-Secret3");

    ASSERT_TRUE(config.SaveToIni(file));
    // Read from the file as stored: the save must have replaced the typed text with a protected
    // form that leads back to the same password.
    const QString stored = IniFile::readText(file, "TextData", "FTPPassword");
    EXPECT_NE(stored, "typed-Secret1");
    EXPECT_EQ(UnprotectPassword(stored), QString("typed-Secret1"));

    // The first load met typed passwords, this one meets protected ones. Both must give the same
    // text, so a caller need not know which form the file had.
    cSourceConfig reread;
    ASSERT_TRUE(reread.LoadFromINI(file));
    EXPECT_EQ(reread.TextConfiguration().FTPPassword, "typed-Secret1");
    EXPECT_EQ(reread.TextConfiguration().EMailPassword, "mail-Secret2");
    EXPECT_EQ(reread.AudioConfiguration().FTPPassword, "audio-Secret3");

    // Changing a password stores the new one; nothing anywhere under the home holds one in the clear.
    reread.TextConfiguration().EMailPassword = "changed-Secret4";
    ASSERT_TRUE(reread.SaveToIni(file));
    EXPECT_EQ(ReadStoredPassword(IniFile::readText(file, "TextData", "EMailPassword")), "changed-Secret4");
    // The whole home is searched, not just the INI file, so a copy in a log or in a leftover
    // temporary file would be found too. The four passwords are ASCII, so their bytes are the same
    // in Latin-1 and UTF-8.
    QDirIterator files(testsupport::homeDir(), QDir::Files, QDirIterator::Subdirectories);
    bool sawLog = false;
    while (files.hasNext()) {
        const QString path = files.next();
        // Notes that a file from the debug folder was among those searched. With no log written,
        // the search would pass without having tested the logging at all.
        sawLog |= path.startsWith(debugFolder);
        const QByteArray bytes = testsupport::readFile(path);
        for (const char *secret : {"typed-Secret1", "mail-Secret2", "audio-Secret3", "changed-Secret4"})
            EXPECT_FALSE(bytes.contains(secret)) << path.toStdString() << " holds " << secret;
    }
    EXPECT_TRUE(sawLog);
}
