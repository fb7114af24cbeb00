/*
 * Moves one profile's capture settings between its INI file, the fields of cSettings and the
 * settings dialog. ReadSettings picks the profile and sets INIFile, from which SourceIniFile
 * derives the source files' paths, so a read or a write has to come before it. Numbers are checked
 * for range on the way in, by toShort and SetNumberSources. Values go out through WriteINIValue,
 * which removes a key instead of storing its default. DisplaySettings hands the object to the
 * dialog and writes the file only when the user did not cancel.
 */
#include "capture/frame/cSettings.h"

#include "capture/frame/frmSettings.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/ProfileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ini/IniFile.h"

using platform::IniFile;

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Any number other than 0 counts as on, so a 2 in the file reads as true and is written back as 1.
bool readFlag(const QString &file, const QString &section, const QString &key, int defaultValue)
{
    return IniFile::readInt(file, section, key, defaultValue) != 0;
}

// A number that does not fit 16 bits becomes 0 instead of wrapping round; 40000 would otherwise
// turn into -25536.
qint16 toShort(int value)
{
    return value < -32768 || value > 32767 ? qint16(0) : qint16(value);
}

} // namespace

QString cSettings::ProfileSettingsFile(const QString &ProfileName)
{
    return FileFunctions::SpecialFolder(35) + QStringLiteral("/Corvane/Zephra News QX/CaptureQX/Profiles/")
        + ProfileName + QStringLiteral("/Settings.ini");
}

bool cSettings::ReadSettings(const QString &ProfileName)
{
    // An empty name leaves before anything changes, so the profile read earlier stays in force.
    if (ProfileName.isEmpty())
        return false;
    m_profileName = ProfileName;
    INIFile = ProfileSettingsFile(ProfileName);
    // Reading also makes the profile's folder. If that fails the read still goes on, and the
    // defaults below apply.
    FileFunctions::CreateFolder(FileFunctions::FolderPart(INIFile));

    // SetNumberSources ignores a count outside 1 to 10, so the object keeps the count it had: 12
    // in the file leaves a new object at 1. 40000 becomes 0 first and ends the same way.
    SetNumberSources(toShort(IniFile::readInt(INIFile, QStringLiteral("Sources"), QStringLiteral("NumberSources"), 1)));
    EmailNotificationsEnabled = readFlag(INIFile, QStringLiteral("Email"), QStringLiteral("NotificationsEnabled"), 1);
    EmailNotifyFrom = ProfileFunctions::ReadIniText(QStringLiteral("Email"), QStringLiteral("NotificationsFrom"), {}, INIFile);
    EmailNotifyTo = ProfileFunctions::ReadIniText(QStringLiteral("Email"), QStringLiteral("NotificationsTo"), {}, INIFile);
    NotifyCorruptedStoriesEnabled = readFlag(INIFile, QStringLiteral("CorruptedStories"), QStringLiteral("NotifyEnabled"), 1);
    NotifyCorruptedStoriesThreshold =
        toShort(IniFile::readInt(INIFile, QStringLiteral("CorruptedStories"), QStringLiteral("NotifyThreshold"), 10));
    AudioCaptureManualRange = readFlag(INIFile, QStringLiteral("AudioCapture"), QStringLiteral("ManualRange"), 0);
    AudioCaptureStartCartRange = IniFile::readInt(INIFile, QStringLiteral("AudioCapture"), QStringLiteral("StartCartRange"), 0);
    AudioCaptureEndCartRange = IniFile::readInt(INIFile, QStringLiteral("AudioCapture"), QStringLiteral("EndCartRange"), 0);
    return true;
}

bool cSettings::WriteSettings(const QString &ProfileName)
{
    // Writing under another name leaves m_profileName alone but moves INIFile, so SourceIniFile
    // then points into the profile just written.
    const QString profile = ProfileName.isEmpty() ? m_profileName : ProfileName;
    if (profile.isEmpty())
        return false;
    INIFile = ProfileSettingsFile(profile);
    const QString folder = FileFunctions::FolderPart(INIFile);
    if (!FileFunctions::FolderExists(folder) && !FileFunctions::CreateFolder(folder))
        return false;

    // A count of 1 removes the key. This default has to match the one ReadSettings uses for a
    // missing key, or the removed count would read back as another number.
    WriteINIValue(QStringLiteral("Sources"), QStringLiteral("NumberSources"), QString::number(m_numberSources), INIFile,
                  QStringLiteral("1"));
    // With an empty default a switch is stored in both states, so one turned off stays in the file
    // as 0 and does not read back as on. An empty address does equal the default, and its key is
    // removed.
    WriteINIValue(QStringLiteral("Email"), QStringLiteral("NotificationsEnabled"), flag(EmailNotificationsEnabled), INIFile, {});
    WriteINIValue(QStringLiteral("Email"), QStringLiteral("NotificationsFrom"), EmailNotifyFrom, INIFile, {});
    WriteINIValue(QStringLiteral("Email"), QStringLiteral("NotificationsTo"), EmailNotifyTo, INIFile, {});
    WriteINIValue(QStringLiteral("CorruptedStories"), QStringLiteral("NotifyEnabled"), flag(NotifyCorruptedStoriesEnabled),
                  INIFile, {});
    WriteINIValue(QStringLiteral("CorruptedStories"), QStringLiteral("NotifyThreshold"),
                  QString::number(NotifyCorruptedStoriesThreshold), INIFile, {});
    WriteINIValue(QStringLiteral("AudioCapture"), QStringLiteral("ManualRange"), flag(AudioCaptureManualRange), INIFile, {});
    WriteINIValue(QStringLiteral("AudioCapture"), QStringLiteral("StartCartRange"),
                  QString::number(AudioCaptureStartCartRange), INIFile, {});
    WriteINIValue(QStringLiteral("AudioCapture"), QStringLiteral("EndCartRange"), QString::number(AudioCaptureEndCartRange),
                  INIFile, {});
    return true;
}

// The dialog gets a null settings pointer unless there is a database and it has its DatabaseInfo.
// The answer is copied out before the dialog is destroyed at the end of the inner block, and the
// file is written after that.
bool cSettings::DisplaySettings(const cNewsDB *database, QWidget *parent)
{
    WriteDebugLog(QStringLiteral("Loading Settings Window"), dbmNormal);
    const cNewsDBSettings *databaseSettings = database && database->DatabaseInfo() ? database->Settings() : nullptr;
    bool cancelled = true;
    {
        frmSettings dialog(*this, databaseSettings, parent);
        dialog.exec();
        cancelled = dialog.Cancelled;
    }
    return !cancelled && WriteSettings(m_profileName);
}

// Source 3 gives "/Source03/Settings.ini" and source 10 gives "/Source10/Settings.ini", next to
// the profile's own file.
QString cSettings::SourceIniFile(qint16 SourceNumber) const
{
    return FileFunctions::FolderPart(INIFile) + QStringLiteral("/Source")
        + QStringLiteral("%1").arg(int(SourceNumber), 2, 10, QLatin1Char('0')) + QStringLiteral("/Settings.ini");
}

void cSettings::SetNumberSources(qint16 iNumberSources)
{
    if (iNumberSources >= 1 && iNumberSources <= 10)
        m_numberSources = iNumberSources;
}

// The comparison is on text, not on numbers: "01" differs from a default of "1" and is stored. The
// result is 1 when the write or the removal succeeded, else 0.
qint32 WriteINIValue(const QString &Section, const QString &Key, const QString &Value, const QString &FileName,
                     const QString &Default)
{
    const bool written = Value != Default ? IniFile::writeText(FileName, Section, Key, Value)
                                          : IniFile::deleteKey(FileName, Section, Key);
    return written ? 1 : 0;
}
