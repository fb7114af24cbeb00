/*
 * Gathers small helpers around the registry, the playout database, the user directory and the
 * category tree. Nearly all work from their arguments and keep nothing in memory; the exception is
 * the adverts log naming, a single program-wide record that LoadAdvertsLogSettings fills and
 * AdvertsLogs hands out read-only. Until a load succeeds, that record holds the defaults of its
 * struct. The user directory and the playout database are fetched through Tool() on each call, and
 * a helper that finds its one absent returns false.
 */
#include "capture/frame/CaptureUtilities.h"

#include "capture/frame/Vuver45_Common.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/News4_Shared.h"
#include "common/uComboImageBox.h"
#include "platform/category/CategoryItem.h"
#include "platform/directory/DirectoryUser.h"
#include "platform/directory/qnDirectory.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/prompt/iPrompter.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using platform::Hive;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::Registry;

namespace {

// The record is built on first use and lives until the program ends, so a reference from
// AdvertsLogs stays valid and shows the values of later loads.
AdvertsLogSettings &advertsSettings()
{
    static AdvertsLogSettings settings;
    return settings;
}

// Action log entries are kept as text: one line of tab-separated values, tabs and line breaks in a value
// turned to blanks so a value can never start another entry.
QString oneLine(const QString &text)
{
    // Works on a copy, leaving the caller's text alone. Each character is replaced one for one, so
    // a Windows line break becomes two blanks.
    QString line = text;
    for (QChar &character : line) {
        if (character == QLatin1Char('\t') || character == QLatin1Char('\r') || character == QLatin1Char('\n'))
            character = QLatin1Char(' ');
    }
    return line;
}

} // namespace

void CloseFindHandle(qint32 &handle)
{
    handle = 0;
}

QString GetVersionHistoryDocument()
{
    // Sorting by name makes the choice repeatable when several documents match. A missing Docs
    // folder simply lists nothing and gives the empty string.
    const QDir docs(QCoreApplication::applicationDirPath() + QStringLiteral("/Docs"));
    const QStringList found = docs.entryList({QStringLiteral("*VersionHistory.html")}, QDir::Files, QDir::Name);
    return found.isEmpty() ? QString() : docs.filePath(found.first());
}

void StoreUpdateInformationFileDate(const QString &path, const QString &registryKey)
{
    const QFileInfo file(path);
    if (!file.exists())
        return;
    // Converted to UTC first, so the same file gives the same text whatever the computer's time
    // zone. The text itself carries no zone mark, so a reader has to treat it as UTC.
    const QString stamp = file.lastModified().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    Registry::writeText(Hive::User, registryKey, QStringLiteral("UpdateInformationFileDateUTC"), stamp);
}

const platform::CategoryItem *FindNodeByName(const platform::CategoryItem *node, const QString &name)
{
    if (!node || name.isEmpty())
        return nullptr;
    // The node is tested before its children, so with duplicate names the one nearest the start of
    // the tree wins, and a parent wins over its own descendants.
    if (node->Description().compare(name, Qt::CaseInsensitive) == 0)
        return node;
    // Child positions run from 1 up to and including ChildCount, not from 0.
    for (int position = 1; position <= node->ChildCount(); ++position) {
        if (const platform::CategoryItem *found = FindNodeByName(node->Child(position), name))
            return found;
    }
    return nullptr;
}

void AddCategoryToComboImageBox(uComboImageBox *combo, const QString &prefix, const platform::CategoryItem *category,
                                qint16 level)
{
    // Raises the log's indent; each way out below, early or not, logs with qnOutdent to bring it
    // back. A new return must do the same, or later log lines stay shifted.
    WriteDebugLog(QStringLiteral("Start News4_Common_API:AddCategoryToComboImageBox"), dbmMax, qnIndent);
    if (!combo) {
        WriteDebugLog(QStringLiteral("Exit News4_Common_API:AddCategoryToComboImageBox - Combocontrol is nothing"),
                      dbmMax, qnOutdent);
        return;
    }
    if (!category) {
        WriteDebugLog(QStringLiteral("Exit News4_Common_API:AddCategoryToComboImageBox - Category is nothing"),
                      dbmMax, qnOutdent);
        return;
    }
    WriteDebugLog(QStringLiteral("Adding Category ") + category->Description(), dbmMax);
    const QString imageKey = GetCategoryIconKey(category, prefix, combo->GetImageList());
    // The hyphens follow the level passed in, not the depth in the tree: level 0 shows "News",
    // level 1 "--News", level 2 "----News". A caller starting at 1 therefore gets hyphens on the
    // top category too.
    const QString text = level > 0 ? QString(level * 2, QLatin1Char('-')) + category->Description()
                                   : category->Description();
    combo->AddItem(text, category->ItemNumber(), imageKey);
    // The parent is added before its children, so the flat list reads in tree order and the
    // hyphens alone show the nesting.
    for (int position = 1; position <= category->ChildCount(); ++position)
        AddCategoryToComboImageBox(combo, prefix, category->Child(position), qint16(level + 1));
    WriteDebugLog(QStringLiteral("Finish News4_Common_API:AddCategoryToComboImageBox"), dbmMax, qnOutdent);
}

bool LogActionToDirectory(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                          qint32 Success)
{
    // The log lives in the directory file's folder, so without a directory there is nowhere to
    // write.
    const qnDirectory *directory = Tool().UserDirectory.get();
    if (!directory)
        return false;
    const QString folder = FileFunctions::FolderPart(directory->DirectoryFile());
    QFile log(folder + QStringLiteral("/ActionLog.") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
              + QStringLiteral(".log"));
    // Opening a file for append creates the file but not its folder, so the folder has to be made
    // first.
    QDir().mkpath(folder);
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return false;
    // With nobody logged in the user column stays empty but is still written, which keeps the
    // later columns in place.
    const QString user = directory->CurrentUser() ? directory->CurrentUser()->LoginName() : QString();
    // Seven columns: local time, user, application, action reference, action, notes, success. Only
    // the free texts pass through oneLine, since numbers and the ISO time hold no tabs or breaks.
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + '\t' + oneLine(user) + '\t'
        + QString::number(ApplicationID) + '\t' + QString::number(ActionReference) + '\t' + oneLine(Action) + '\t'
        + oneLine(Notes) + '\t' + QString::number(Success) + '\n';
    return log.write(line.toUtf8()) > 0;
}

bool LoadAdvertsLogSettings(qint32 stationId)
{
    const PlaySysGeneral *playout = Tool().PlayoutGeneral.get();
    PlayoutDatabase *database = playout ? playout->GetPlayoutDatabase() : nullptr;
    // Tested before the shared record is touched, so a failed load leaves the earlier values
    // whole.
    if (!database)
        return false;
    // Trimming here means a value of blanks alone counts as empty in the file path test below.
    const auto read = [&](const char *key, const QString &defaultValue) {
        return database->StationSetting(stationId, QLatin1String(key), defaultValue).trimmed();
    };
    AdvertsLogSettings &settings = advertsSettings();
    settings.FilenameFormat = read("AdvertsLogs.FilenameFormat", QStringLiteral("yymmdd"));
    settings.Prefix = read("AdvertsLogs.Prefix", QString());
    settings.Suffix = read("AdvertsLogs.Suffix", QStringLiteral(".log"));
    settings.RelatedSuffix = read("AdvertsLogs.RelatedSuffix", QStringLiteral(".rec"));
    settings.FilePath1 = read("AdvertsLogs.FilePath1", QString());
    // Only the path is refilled when empty; a prefix or suffix may rightly be blank.
    if (settings.FilePath1.isEmpty())
        settings.FilePath1 = QStringLiteral("Logs/Adverts");
    // The connection is the playout engine's own and stays open for the rest of the program.
    return true;
}

const AdvertsLogSettings &AdvertsLogs()
{
    return advertsSettings();
}

void CopyStoryTemplates(const QString &databaseLocation, QWidget *owner)
{
    const QString key = QStringLiteral("Software\\Corvane\\Zephra News v4.5");
    const QDir programTemplates(QCoreApplication::applicationDirPath() + QStringLiteral("/HTMLDocs"));
    const QDir ownTemplates(databaseLocation + QStringLiteral("/HTMLDocs"));
    // An offer needs all three: no templates in the database location, some beside the program,
    // and no earlier question on this computer. Returning here leaves the mark unset, so a later
    // database location can still bring up the question.
    if (!ownTemplates.entryList({QStringLiteral("*.htm*")}, QDir::Files).isEmpty()
        || programTemplates.entryList({QStringLiteral("*.htm*")}, QDir::Files).isEmpty()
        || Registry::readNumber(Hive::Machine, key, QStringLiteral("PromptedtoCopyHTMLTemplates"), 0) != 0)
        return;
    if (platform::Prompter().show(QStringLiteral("Do you want the template HTML Files copied into the Database Location?"),
                                  PromptButtons::YesNo, PromptIcon::Question, {}, owner)
        == platform::PromptAnswer::Yes)
        FileFunctions::CopyFiles(programTemplates.path(), ownTemplates.path(), QStringLiteral("Copying Story Templates"), owner);
    // Written after a No as well as a Yes, so the question is not repeated. The test above accepts
    // any value other than 0 as asked.
    Registry::writeNumber(Hive::Machine, key, QStringLiteral("PromptedtoCopyHTMLTemplates"), -1);
}

bool StartPagewick(QWidget *owner)
{
    // The value is taken as the full path of the program file, not as its folder; nothing is
    // appended to it.
    QString path = Registry::readText(Hive::Machine, QStringLiteral("Software\\Quensor\\Utils\\Pagewick v4"),
                                      QStringLiteral("AppLocation"));
    if (path.isEmpty())
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/QNPagewick4");
    // An empty file is no program: it counts as missing.
    if (!(FileFunctions::FileSize(path) > 0)) {
        WriteDebugLog("Pagewick not found: " + path, dbmNormal);
        platform::Prompter().show("The Quensor Pagewick could not be found in:\n\n'" + path + "'", PromptButtons::Ok,
                                  PromptIcon::Exclamation, {}, owner);
        return false;
    }
    QStringList arguments;
    if (GeneralFunctions::DebugLevel() != 0)
        arguments << QStringLiteral("/debug");
    // Started detached, the downloader keeps running after this program ends, and its exit code is
    // not seen here.
    if (!QProcess::startDetached(path, arguments)) {
        WriteDebugLog("Pagewick could not be started: " + path, dbmNormal);
        platform::Prompter().show("There was a problem starting the Quensor Pagewick from: \n" + path,
                                  PromptButtons::Ok, PromptIcon::Exclamation, {}, owner);
        return false;
    }
    // The caller does not wait for its window: whoever sends to it next allows it a moment to appear.
    WriteDebugLog(QStringLiteral("Loaded Quensor Pagewick OK"), dbmNormal);
    return true;
}
