/*
 * Moves one source's settings between memory and an INI file, key by key. The public reads and
 * writes cover general, text and audio settings in turn, and go through small typed helpers that
 * end in IniFile calls on the same file name. Reading stops at the first value that does not fit
 * its type and leaves the reason in the error fields; writing carries on past a failure, logs it
 * and folds it into the result. The reads do not look at the version themselves, so a caller has
 * to ask IsCompatible first.
 */
#include "capture/config/cSourceConfigFile.h"

#include "capture/config/DefaultFTPPassword.h"
#include "capture/config/TextProcedures.h"
#include "capture/config/cSourceConfig.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "platform/ini/IniFile.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/text/LeadingDigits.h"

#include <QLocale>
#include <QRegularExpression>

#include <limits>

using platform::IniFile;

namespace {

// The section names are shared by the reading and the writing half, so a changed name moves both
// together, and files already saved under the old name would then read as defaults.
const QString kGeneral = QStringLiteral("General");
const QString kTextData = QStringLiteral("TextData");
const QString kCategoryCodes = QStringLiteral("CategoryCodes");
const QString kStoryModifiers = QStringLiteral("StoryModifiers");
const QString kAudioCapture = QStringLiteral("AudioCapture");
const QString kAudioModifiers = QStringLiteral("AudioModifiers");

// Has to stay a text that VersionAccepted passes; otherwise a file saved here would be refused at
// the next load.
const QString kWrittenVersion = QStringLiteral("4.0");

// Errors a load reports, with the numbers and texts they have always had.
constexpr int kOverflowError = 6;
const QString kOverflowText = QStringLiteral("Overflow");

// The story field rule groups of "TextData" between "TextFormat" and "MinimumStorySize", in file order.
struct RuleGroup
{
    // First part of the key names: "Title" leads to "Title.LineNumber", "Title.Start" and so on.
    const char *name;
    // A pointer to member, so one table serves both directions: the read loop fills text.*rule and
    // the write loop stores it.
    cTextField cSourceText::*rule;
};
// A rule added here is both read and written without further code. The names are keys in existing
// files, so renaming one makes the stored rule unreachable.
const RuleGroup kFieldGroups[] = {
    {"Title", &cSourceText::Title},         {"Author", &cSourceText::Author},
    {"Category", &cSourceText::Category},   {"Priority", &cSourceText::Priority},
    {"CartNo", &cSourceText::CartNo},       {"AudioFile", &cSourceText::AudioFile},
    {"Cut", &cSourceText::Cut},             {"OutCue", &cSourceText::OutCue},
    {"Body", &cSourceText::Body},           {"Copytime", &cSourceText::Copytime},
    {"AudioTime", &cSourceText::AudioTime}, {"TotalTime", &cSourceText::TotalTime},
};
// The groups that close "TextData".
const RuleGroup kClosingGroups[] = {
    {"Story", &cSourceText::story},
    {"Header", &cSourceText::Header},
    {"PublishDate", &cSourceText::PublishDate},
    {"PublishTime", &cSourceText::PublishTime},
};

// Builds the numbered keys, which count from 1: numbered("RemoveChar", 3) gives "RemoveChar3".
QString numbered(const char *name, int number)
{
    return QLatin1String(name) + QString::number(number);
}


// Takes a 64-bit value so that the test runs before any narrowing: 32767 passes and 32768 fails,
// where a cast made first would have turned 32768 into -32768.
bool fitsInt16(qint64 value)
{
    return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
}

// The same test for 32 bits: 2147483647 passes and 2147483648 fails.
bool fitsInt32(qint64 value)
{
    return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

} // namespace

cSourceConfigFile::cSourceConfigFile(const QString &fileName)
    : m_fileName(fileName)
{
}

bool cSourceConfigFile::VersionAccepted(const QString &versionText)
{
    // Captures only the leading decimal number, after optional blanks and a sign, and ignores what
    // follows: "4.0 beta" yields "4.0" and passes, "4.1" yields 4.1 and does not, and "beta 4.0"
    // has no match at all.
    static const QRegularExpression leadingDecimal(QStringLiteral("^[ \\t]*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch match = leadingDecimal.match(versionText);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    // The C locale keeps the point as decimal separator whatever the user's regional settings are.
    // Comparing floats for equality works here because 4 is represented exactly.
    const float version = QLocale::c().toFloat(match.captured(1), &ok);
    return ok && version == 4.0f;
}

bool cSourceConfigFile::IsCompatible() const
{
    // The default "0.0" parses as 0, so a file without the key is refused like one of another
    // version.
    return VersionAccepted(Text(kGeneral, QStringLiteral("Version"), QStringLiteral("0.0")));
}

QString cSourceConfigFile::StoryListFileName(const QString &configFileName)
{
    return FileFunctions::PathWithoutExtension(configFileName) + QStringLiteral(".DSL");
}

QString cSourceConfigFile::AudioListFileName(const QString &configFileName)
{
    return FileFunctions::PathWithoutExtension(configFileName) + QStringLiteral(".DAL");
}

// ---- reading ----

bool cSourceConfigFile::ReadGeneral(cSourceConfig &config)
{
    config.Name = Text(kGeneral, QStringLiteral("Name"), {});
    config.AutoAssignAudioToStories = Flag(kGeneral, QStringLiteral("AutoAssignAudioToStories"), true);
    // The member's present value is passed as the default, so a missing key leaves it alone. The
    // same goes for the priority on the next line.
    config.DefaultStoryCategory = Number(kGeneral, QStringLiteral("DefaultCategory"), config.DefaultStoryCategory);
    config.DefaultStoryPriority = Number(kGeneral, QStringLiteral("DefaultPriority"), config.DefaultStoryPriority);
    // Unlike the two story defaults, a missing key overwrites the member here: it becomes 1
    // whatever the object held before.
    config.DefaultAudioCategory = Number(kGeneral, QStringLiteral("DefaultAudioCategory"), 1);
    return true;
}

// Reads the text settings in file order. Only the category codes and the 16-bit numbers can end it
// early; settings that come after the failing one then keep their earlier values, while those
// before it are already changed.
bool cSourceConfigFile::ReadText(cSourceText &text)
{
    const QString &s = kTextData;
    text.SourceType = Number(s, QStringLiteral("Type"), 0);
    if (!ReadCategoryCodes(text))
        return false;
    for (qint16 i = 1; i <= 9; ++i)
        text.SetPriorityCode(i, Text(s, numbered("PriorityCode", i), {}));
    text.PriorityFieldSearchOrder = Number(s, QStringLiteral("PriorityFieldSearchOrder"), 0);
    text.StoryIndexFilename = Text(s, QStringLiteral("StoryIndexFilename"), {});
    text.StoryIndexLatestAtTop = Flag(s, QStringLiteral("StoryIndexLatestAtTop"), true);
    text.StoryCheckInterval = Number(s, QStringLiteral("StoryCheckInterval"), 60);
    text.StoryPath = Text(s, QStringLiteral("StoryPath"), {});
    text.ScanPathExcludeFolders = Text(s, QStringLiteral("ExcludeFolders"), {});
    text.ScanPathIncludeFolders = Text(s, QStringLiteral("IncludeFolders"), {});
    text.FTPUsername = Text(s, QStringLiteral("FTPUsername"), QStringLiteral("anonymous"));
    // The default password applies only when the key is absent; see Password for a key that is
    // present but empty.
    text.FTPPassword = Password(s, QStringLiteral("FTPPassword"), DefaultFTPPassword());
    text.FTPPassiveMode = Flag(s, QStringLiteral("FTPPassiveMode"), true);
    text.EMailServer = Text(s, QStringLiteral("EMailServer"), {});
    text.EMailUsername = Text(s, QStringLiteral("EMailUsername"), {});
    text.EMailPassword = Password(s, QStringLiteral("EMailPassword"), {});
    text.DeleteAfterImport = Flag(s, QStringLiteral("DeleteAfterImport"), false);
    text.StoryLinkedAudioExtensions =
        Text(s, QStringLiteral("StoryLinkedAudioExtensions"), QStringLiteral("wav,mp3,mp2,ogg,wma"));
    // 16-bit members go through Number16, which checks the range before it stores. A value such as
    // 40000 ends the load here instead of wrapping to a negative number.
    if (!Number16(s, QStringLiteral("StoryLinkedAudioNormalisePerc"), 63, text.StoryLinkedAudioNormalisePerc))
        return false;
    // Field rules and modifiers have no failing case: a value that is zero, negative or empty is
    // passed over and the member stays as it was, so there is no result to check.
    ReadFieldRule(s, QStringLiteral("StoryIndexStoryFilename"), text.StoryIndexStoryFilename);
    ReadModifier(kStoryModifiers, QStringLiteral("StoryFileFilename"), text.ModStoryFileFilename);
    text.ComPortSettings = Text(s, QStringLiteral("Settings"), QStringLiteral("9600,n,8,1"));
    if (!Number16(s, QStringLiteral("HandShaking"), 0, text.ComPortHandShake))
        return false;
    text.DefaultCut = Text(s, QStringLiteral("DefaultCut"), {});
    ReadModifier(kStoryModifiers, QStringLiteral("StoryTitle"), text.modStoryTitle);
    ReadModifier(kStoryModifiers, QStringLiteral("Author"), text.modAuthor);
    text.ForceNormalFont = Flag(s, QStringLiteral("ForceNormalFont"), true);
    text.TextFormat = Number(s, QStringLiteral("TextFormat"), 0);
    // Walks the same table as WriteText, so both sides agree on which member belongs to which key.
    for (const RuleGroup &group : kFieldGroups)
        ReadFieldRule(s, QLatin1String(group.name), text.*group.rule);
    text.MinimumStorySize = Number(s, QStringLiteral("MinimumStorySize"), 70);
    for (qint16 i = 1; i <= 5; ++i) {
        // Read into a local first, so that a code out of range never reaches the settings object.
        qint16 code = 0;
        if (!Number16(s, numbered("RemoveChar", i), 0, code))
            return false;
        text.SetRemoveChar(i, code);
    }
    // The rule behind the returned pointer is filled in place, so nothing has to be handed back
    // afterwards.
    for (qint16 i = 1; i <= 5; ++i)
        ReadFieldRule(s, numbered("RemoveSection", i), *text.RemoveSection(i));
    for (const RuleGroup &group : kClosingGroups)
        ReadFieldRule(s, QLatin1String(group.name), text.*group.rule);
    return true;
}

// Has no failing case and returns true throughout; the result keeps its shape equal to ReadText.
// The caller supplies the format text used when the file has no "Format" key.
bool cSourceConfigFile::ReadAudio(cSourceAudio &audio, const QString &defaultFormatText)
{
    const QString &s = kAudioCapture;
    audio.SourceType = Number(s, QStringLiteral("Type"), 0);
    audio.AudioPath = Text(s, QStringLiteral("AudioPath"), {});
    audio.ScanPathExcludeFolders = Text(s, QStringLiteral("ExcludeFolders"), {});
    audio.ScanPathIncludeFolders = Text(s, QStringLiteral("IncludeFolders"), {});
    audio.FTPUsername = Text(s, QStringLiteral("FTPUsername"), QStringLiteral("anonymous"));
    audio.FTPPassword = Password(s, QStringLiteral("FTPPassword"), DefaultFTPPassword());
    audio.FTPPassiveMode = Flag(s, QStringLiteral("FTPPassiveMode"), true);
    ReadModifier(kAudioModifiers, QStringLiteral("AudioFileFilename"), audio.ModAudioFileFilename);
    ReadModifier(kAudioModifiers, QStringLiteral("CartTitle"), audio.ModCartTitle);
    audio.AudioCheckInterval = Number(s, QStringLiteral("AudioCheckInterval"), 60);
    audio.CreateRemotePreview = Flag(s, QStringLiteral("CreateRemotePreview"), true);
    audio.AudioFormatClass().SetFormatText(Text(s, QStringLiteral("Format"), defaultFormatText));
    return true;
}

// Splits at the first "=", then at the first two colons after it. "12=3:1:SPORT: UK" gives
// category 12, fields 3, match type 1 and the search text "SPORT: UK".
bool cSourceConfigFile::ParseCategoryCodeLine(const QString &line, CategoryCode &code, bool &numberInRange)
{
    // Set before the early returns, so a line that is merely ignored is not mistaken for one with
    // a number out of range.
    numberInRange = true;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    const QString rest = line.mid(equals + 1);
    const qsizetype firstColon = rest.indexOf(QLatin1Char(':'));
    if (firstColon < 0)
        return false;
    const qsizetype secondColon = rest.indexOf(QLatin1Char(':'), firstColon + 1);
    if (secondColon < 0)
        return false;

    const qint64 category = platform::leadingDigits(line.left(equals));
    const qint64 fields = platform::leadingDigits(rest.left(firstColon));
    const qint64 matchType = platform::leadingDigits(rest.mid(firstColon + 1, secondColon - firstColon - 1));
    // Covers all three numbers, not just the category. For "40000=3:1:X" the method still returns
    // true, with numberInRange false and Category 0, so a caller has to test numberInRange before
    // it uses the rule.
    numberInRange = fitsInt16(category) && fitsInt32(fields) && fitsInt32(matchType);
    code.Category = fitsInt16(category) ? static_cast<qint16>(category) : qint16(0);
    code.Fields = fitsInt32(fields) ? static_cast<qint32>(fields) : 0;
    code.MatchType = fitsInt32(matchType) ? static_cast<qint32>(matchType) : 0;
    // Everything after the second colon is taken as it stands, so a search text may itself hold
    // colons and equals signs.
    code.SearchString = rest.mid(secondColon + 1);
    return true;
}

// The reverse of ParseCategoryCodeLine: category 12, fields 3, match type 1 and "SPORT" become
// "12=3:1:SPORT". The search text comes last because it is the only part that may contain the
// separators.
QString cSourceConfigFile::CategoryCodeLine(const CategoryCode &code)
{
    return QString::number(code.Category) + QLatin1Char('=') + QString::number(code.Fields) + QLatin1Char(':')
           + QString::number(code.MatchType) + QLatin1Char(':') + code.SearchString;
}

QString cSourceConfigFile::Text(const QString &section, const QString &key, const QString &defaultValue) const
{
    return IniFile::readText(m_fileName, section, key, defaultValue);
}

int cSourceConfigFile::Number(const QString &section, const QString &key, int defaultValue) const
{
    return IniFile::readInt(m_fileName, section, key, defaultValue);
}

bool cSourceConfigFile::Flag(const QString &section, const QString &key, bool defaultValue) const
{
    return IniFile::readInt(m_fileName, section, key, defaultValue ? 1 : 0) != 0;
}

// Reads as a full int and narrows only after the range check. On failure it records the overflow
// error and leaves value untouched, so callers can return its false straight on.
bool cSourceConfigFile::Number16(const QString &section, const QString &key, int defaultValue, qint16 &value)
{
    const int number = Number(section, key, defaultValue);
    if (!fitsInt16(number))
        return Fail(kOverflowError, kOverflowText);
    value = static_cast<qint16>(number);
    return true;
}

QString cSourceConfigFile::Password(const QString &section, const QString &key, const QString &defaultValue) const
{
    // Tells an absent key from an empty one: only an absent key gets the default. Reading the text
    // with the default directly would bring the default password back for a user who had cleared
    // it.
    if (!IniFile::keyExists(m_fileName, section, key))
        return defaultValue;
    return ReadStoredPassword(Text(section, key, {}));
}

void cSourceConfigFile::ReadFieldRule(const QString &section, const QString &group, cTextField &rule) const
{
    // Without a file, section or group name there is no key to look up, and the rule stays
    // unchanged.
    if (m_fileName.isEmpty() || section.isEmpty() || group.isEmpty())
        return;
    // Stores a number only when it is above 0. Missing keys read as 0, so they leave the member
    // alone; a rule object that is reused therefore keeps its old values instead of being reset.
    const auto number = [&](const char *suffix, int &member) {
        const int value = Number(section, group + QLatin1String(suffix), 0);
        if (value > 0)
            member = value;
    };
    number(".LineNumber", rule.LineNumber);
    number(".Start", rule.Start);
    number(".Length", rule.Length);
    number(".HTMLCellNumber", rule.HTMLCellNumber);
    // Can only switch the flag on. A file without the key, or with 0, does not clear a flag that
    // is already set.
    if (Number(section, group + QStringLiteral(".LinesWithText"), 0) > 0)
        rule.LinesWithText = true;
    // Set through the raw form, the counterpart of RawPrefix in WriteFieldRule; an empty or
    // missing text leaves the present prefix in place. The suffix below follows the same rule.
    const QString prefix = Text(section, group + QStringLiteral(".Prefix"), {});
    if (!prefix.isEmpty())
        rule.SetRawPrefix(prefix);
    const QString suffix = Text(section, group + QStringLiteral(".Suffix"), {});
    if (!suffix.isEmpty())
        rule.SetRawSuffix(suffix);
}

// Handles a modifier as ReadFieldRule handles the two texts of a rule: a missing or empty key
// keeps what the modifier holds.
void cSourceConfigFile::ReadModifier(const QString &section, const QString &group,
                                     cTextFieldModifier &modifier) const
{
    if (m_fileName.isEmpty() || section.isEmpty() || group.isEmpty())
        return;
    const QString prefix = Text(section, group + QStringLiteral(".Prefix"), {});
    if (!prefix.isEmpty())
        modifier.SetRawPrefix(prefix);
    const QString suffix = Text(section, group + QStringLiteral(".Suffix"), {});
    if (!suffix.isEmpty())
        modifier.SetRawSuffix(suffix);
}

// Adds one rule for each usable line of the section. Nothing is cleared first, so reading twice
// into the same object would add the rules a second time.
bool cSourceConfigFile::ReadCategoryCodes(cSourceText &text)
{
    // Appended to the rules already held, in file order; the text settings refuse incomplete rules.
    for (const QString &line : IniFile::sectionLines(m_fileName, kCategoryCodes)) {
        CategoryCode code;
        bool numberInRange = true;
        if (!ParseCategoryCodeLine(line, code, numberInRange))
            continue;
        // Ends the whole text read, not just this line; the rules added from earlier lines stay in
        // the settings.
        if (!numberInRange)
            return Fail(kOverflowError, kOverflowText);
        // Rules are numbered 16-bit: a file holding more than that is refused, never cut short.
        const bool complete = code.Category != 0 && code.Fields != 0 && !code.SearchString.isEmpty();
        // A result of 0 means the rule was not taken, which has two possible causes. An incomplete
        // rule, such as "0=3:1:X" with its category 0, is skipped silently; a complete one can
        // only have met the limit on the number of rules, and that fails the load.
        if (text.AddCategoryCode(code) == 0 && complete) {
            WriteDebugLog(QStringLiteral("The section ") + kCategoryCodes + QStringLiteral(" of ") + m_fileName
                              + QStringLiteral(" holds more than ") + QString::number(text.NumberCategoryCodes())
                              + QStringLiteral(" rules, the most a source takes"),
                          dbmNormal);
            return Fail(kOverflowError, kOverflowText);
        }
    }
    return true;
}

// Returns false in every case, so that a read can record the reason and leave in one statement. No
// read resets these fields, so they describe a failure only after a read has returned false.
bool cSourceConfigFile::Fail(int errorNumber, const QString &description)
{
    m_errorNumber = errorNumber;
    m_errorDescription = description;
    return false;
}

// ---- writing ----

bool cSourceConfigFile::WriteVersion()
{
    return WriteText(kGeneral, QStringLiteral("Version"), kWrittenVersion);
}

bool cSourceConfigFile::WriteGeneral(const cSourceConfig &config)
{
    // The results are combined with &= and not with &&, here and in the other writes: && would
    // skip the remaining calls after the first failure, while &= still makes each of them.
    bool ok = WriteText(kGeneral, QStringLiteral("Name"), config.Name);
    ok &= WriteFlag(kGeneral, QStringLiteral("AutoAssignAudioToStories"), config.AutoAssignAudioToStories);
    ok &= WriteNumber(kGeneral, QStringLiteral("DefaultCategory"), config.DefaultStoryCategory);
    ok &= WriteNumber(kGeneral, QStringLiteral("DefaultPriority"), config.DefaultStoryPriority);
    ok &= WriteNumber(kGeneral, QStringLiteral("DefaultAudioCategory"), config.DefaultAudioCategory);
    return ok;
}

// Mirrors ReadText key for key. A setting added to one of them needs its line in the other, with
// the same key, or it will not survive a save followed by a load.
bool cSourceConfigFile::WriteText(const cSourceText &text)
{
    const QString &s = kTextData;
    bool ok = WriteNumber(s, QStringLiteral("Type"), text.SourceType);
    ok &= WriteCategoryCodes(text);
    // An empty code removes its key instead of storing an empty text; the read side gives an empty
    // text for a missing key, so both come back the same.
    for (qint16 i = 1; i <= 9; ++i)
        ok &= WriteTextOrDelete(s, numbered("PriorityCode", i), text.PriorityCode(i));
    ok &= WriteNumber(s, QStringLiteral("PriorityFieldSearchOrder"), text.PriorityFieldSearchOrder);
    ok &= WriteText(s, QStringLiteral("StoryIndexFilename"), text.StoryIndexFilename);
    ok &= WriteFlag(s, QStringLiteral("StoryIndexLatestAtTop"), text.StoryIndexLatestAtTop);
    ok &= WriteNumber(s, QStringLiteral("StoryCheckInterval"), text.StoryCheckInterval);
    ok &= WriteText(s, QStringLiteral("StoryPath"), text.StoryPath);
    ok &= WriteText(s, QStringLiteral("ExcludeFolders"), text.ScanPathExcludeFolders);
    ok &= WriteText(s, QStringLiteral("IncludeFolders"), text.ScanPathIncludeFolders);
    ok &= WriteText(s, QStringLiteral("FTPUsername"), text.FTPUsername);
    ok &= WritePassword(s, QStringLiteral("FTPPassword"), text.FTPPassword);
    ok &= WriteFlag(s, QStringLiteral("FTPPassiveMode"), text.FTPPassiveMode);
    ok &= WriteText(s, QStringLiteral("EMailServer"), text.EMailServer);
    ok &= WriteText(s, QStringLiteral("EMailUsername"), text.EMailUsername);
    ok &= WritePassword(s, QStringLiteral("EMailPassword"), text.EMailPassword);
    ok &= WriteFlag(s, QStringLiteral("DeleteAfterImport"), text.DeleteAfterImport);
    ok &= WriteText(s, QStringLiteral("StoryLinkedAudioExtensions"), text.StoryLinkedAudioExtensions);
    ok &= WriteNumber(s, QStringLiteral("StoryLinkedAudioNormalisePerc"), text.StoryLinkedAudioNormalisePerc);
    ok &= WriteFieldRule(s, QStringLiteral("StoryIndexStoryFilename"), text.StoryIndexStoryFilename);
    ok &= WriteModifier(kStoryModifiers, QStringLiteral("StoryFileFilename"), text.ModStoryFileFilename);
    ok &= WriteText(s, QStringLiteral("Settings"), text.ComPortSettings);
    ok &= WriteNumber(s, QStringLiteral("HandShaking"), text.ComPortHandShake);
    ok &= WriteText(s, QStringLiteral("DefaultCut"), text.DefaultCut);
    ok &= WriteModifier(kStoryModifiers, QStringLiteral("StoryTitle"), text.modStoryTitle);
    ok &= WriteModifier(kStoryModifiers, QStringLiteral("Author"), text.modAuthor);
    ok &= WriteFlag(s, QStringLiteral("ForceNormalFont"), text.ForceNormalFont);
    ok &= WriteNumber(s, QStringLiteral("TextFormat"), text.TextFormat);
    for (const RuleGroup &group : kFieldGroups)
        ok &= WriteFieldRule(s, QLatin1String(group.name), text.*group.rule);
    ok &= WriteNumber(s, QStringLiteral("MinimumStorySize"), text.MinimumStorySize);
    // Written as numbers through the write-or-delete form with an empty default: always written, 0 too.
    for (qint16 i = 1; i <= 5; ++i)
        ok &= WriteNumber(s, numbered("RemoveChar", i), text.RemoveChar(i));
    for (qint16 i = 1; i <= 5; ++i)
        ok &= WriteFieldRule(s, numbered("RemoveSection", i), *text.RemoveSection(i));
    for (const RuleGroup &group : kClosingGroups)
        ok &= WriteFieldRule(s, QLatin1String(group.name), text.*group.rule);
    return ok;
}

// The counterpart of ReadAudio. The format is stored as its text form, which SetFormatText takes
// back on loading.
bool cSourceConfigFile::WriteAudio(const cSourceAudio &audio)
{
    const QString &s = kAudioCapture;
    bool ok = WriteNumber(s, QStringLiteral("Type"), audio.SourceType);
    ok &= WriteText(s, QStringLiteral("AudioPath"), audio.AudioPath);
    ok &= WriteText(s, QStringLiteral("ExcludeFolders"), audio.ScanPathExcludeFolders);
    ok &= WriteText(s, QStringLiteral("IncludeFolders"), audio.ScanPathIncludeFolders);
    ok &= WriteText(s, QStringLiteral("FTPUsername"), audio.FTPUsername);
    ok &= WritePassword(s, QStringLiteral("FTPPassword"), audio.FTPPassword);
    ok &= WriteFlag(s, QStringLiteral("FTPPassiveMode"), audio.FTPPassiveMode);
    ok &= WriteModifier(kAudioModifiers, QStringLiteral("AudioFileFilename"), audio.ModAudioFileFilename);
    ok &= WriteModifier(kAudioModifiers, QStringLiteral("CartTitle"), audio.ModCartTitle);
    ok &= WriteNumber(s, QStringLiteral("AudioCheckInterval"), audio.AudioCheckInterval);
    ok &= WriteFlag(s, QStringLiteral("CreateRemotePreview"), audio.CreateRemotePreview);
    ok &= WriteText(s, QStringLiteral("Format"), audio.AudioFormatClass().FormatText());
    return ok;
}

// Each single value written ends up here, numbers, flags and protected passwords included, so a
// failure is logged in one place. The log entry names section, key and file but leaves out the
// value.
bool cSourceConfigFile::WriteText(const QString &section, const QString &key, const QString &value)
{
    if (IniFile::writeText(m_fileName, section, key, value))
        return true;
    WriteDebugLog(QStringLiteral("The key ") + section + QLatin1Char(':') + key + QStringLiteral(" could not be written to ")
                      + m_fileName,
                  dbmNormal);
    return false;
}

// Takes 64 bits so that the 16-bit and 32-bit members can both be passed without narrowing.
bool cSourceConfigFile::WriteNumber(const QString &section, const QString &key, qint64 value)
{
    return WriteText(section, key, QString::number(value));
}

bool cSourceConfigFile::WriteFlag(const QString &section, const QString &key, bool value)
{
    return WriteText(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Keeps unused keys out of the file: an empty value deletes the key, so a setting that was cleared
// does not come back from an older save at the next load.
bool cSourceConfigFile::WriteTextOrDelete(const QString &section, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        return WriteText(section, key, value);
    if (IniFile::deleteKey(m_fileName, section, key))
        return true;
    WriteDebugLog(QStringLiteral("The key ") + section + QLatin1Char(':') + key + QStringLiteral(" could not be deleted from ")
                      + m_fileName,
                  dbmNormal);
    return false;
}

// Turns 0 into an empty text, which deletes the key: LineNumber 3 is written as "3", and
// LineNumber 0 removes ".LineNumber" from the group.
bool cSourceConfigFile::WriteNumberOrDelete(const QString &section, const QString &key, int value)
{
    return WriteTextOrDelete(section, key, value != 0 ? QString::number(value) : QString());
}

// Writes only when the stored form does not already stand for this password. A key that is absent
// is written even for an empty password, because its absence would make the read return the
// default.
bool cSourceConfigFile::WritePassword(const QString &section, const QString &key, const QString &password)
{
    // A stored form that already holds this password stays as it is: every protection draws a new random
    // nonce, and a save that changes nothing must leave the file as it was.
    if (IniFile::keyExists(m_fileName, section, key)) {
        const QString stored = Text(section, key, {});
        // An empty stored value is compared directly and matches only an empty password; anything
        // else is unprotected first, since two protected forms of one password differ as texts.
        if (stored.isEmpty() ? password.isEmpty() : UnprotectPassword(stored) == password)
            return true;
    }
    const std::optional<QString> protectedForm = ProtectPassword(password);
    if (!protectedForm) {
        // Never stored in the clear instead; the key keeps whatever it held.
        WriteDebugLog(QStringLiteral("The password ") + section + QLatin1Char(':') + key
                          + QStringLiteral(" could not be protected and was not written"),
                      dbmNormal);
        // Counts as a failed write, so the save as a whole reports false although the other keys
        // are still written.
        return false;
    }
    return WriteText(section, key, *protectedForm);
}

// Writes or deletes each key of the group on its own, so a rule with only Start 5 leaves just
// ".Start=5" and any keys from an earlier, fuller rule are removed.
bool cSourceConfigFile::WriteFieldRule(const QString &section, const QString &group, const cTextField &rule)
{
    bool ok = WriteNumberOrDelete(section, group + QStringLiteral(".LineNumber"), rule.LineNumber);
    ok &= WriteNumberOrDelete(section, group + QStringLiteral(".Start"), rule.Start);
    ok &= WriteNumberOrDelete(section, group + QStringLiteral(".Length"), rule.Length);
    ok &= WriteNumberOrDelete(section, group + QStringLiteral(".HTMLCellNumber"), rule.HTMLCellNumber);
    ok &= WriteNumberOrDelete(section, group + QStringLiteral(".LinesWithText"), rule.LinesWithText ? 1 : 0);
    // The text is escaped before WriteTextOrDelete tests it for being empty, so the escaped form
    // decides between writing and deleting.
    ok &= WriteTextOrDelete(section, group + QStringLiteral(".Prefix"), EscapeEdgeBlanks(rule.RawPrefix()));
    ok &= WriteTextOrDelete(section, group + QStringLiteral(".Suffix"), EscapeEdgeBlanks(rule.RawSuffix()));
    return ok;
}

bool cSourceConfigFile::WriteModifier(const QString &section, const QString &group,
                                      const cTextFieldModifier &modifier)
{
    bool ok = WriteTextOrDelete(section, group + QStringLiteral(".Prefix"), EscapeEdgeBlanks(modifier.RawPrefix()));
    ok &= WriteTextOrDelete(section, group + QStringLiteral(".Suffix"), EscapeEdgeBlanks(modifier.RawSuffix()));
    return ok;
}

// Builds all lines first and then replaces the section in one call, since the rules have no keys
// of their own that could be updated one at a time.
bool cSourceConfigFile::WriteCategoryCodes(const cSourceText &text)
{
    QStringList lines;
    bool ok = true;
    const QList<::CategoryCode> &codes = text.CategoryCodes();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString line = CategoryCodeLine(codes.at(i));
        // A search text with a line break cannot be one line of the section.
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
            WriteDebugLog(QStringLiteral("Category code ") + QString::number(i + 1)
                              + QStringLiteral(" holds a line break and could not be written"),
                          dbmNormal);
            // The remaining rules are still written. Because the section is replaced whole, the
            // rule passed over here is then no longer in the file, and the false result is what
            // tells the caller.
            ok = false;
            continue;
        }
        lines.append(line);
    }
    // No rules and no section: nothing to write, and the file stays as it was.
    if (lines.isEmpty() && !IniFile::sectionExists(m_fileName, kCategoryCodes))
        return ok;
    // Also reached with an empty list when the section exists: that clears out the old rules,
    // which would otherwise return at the next load.
    if (!IniFile::writeSection(m_fileName, kCategoryCodes, lines)) {
        WriteDebugLog(QStringLiteral("The section ") + kCategoryCodes + QStringLiteral(" could not be written to ")
                          + m_fileName,
                      dbmNormal);
        return false;
    }
    return ok;
}
