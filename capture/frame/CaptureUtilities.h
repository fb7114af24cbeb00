#pragma once

#include <QString>

class QWidget;
class uComboImageBox;
namespace platform {
class CategoryItem;
}

// Small procedures that several parts of the capture program share.

// A folder search needs no handle to close here; the handle is reset to 0 all the same.
void CloseFindHandle(qint32 &handle);
// The first "*VersionHistory.html" in the Docs folder beside the program; "" when there is none.
QString GetVersionHistoryDocument();
// Remembers the file's last-write time (UTC, as "YYYY-MM-DDThh:mm:ss") in the user value
// UpdateInformationFileDateUTC under the key; nothing for a missing file.
void StoreUpdateInformationFileDate(const QString &path, const QString &registryKey);
// The first node of the subtree, depth first and the node itself first, whose description equals the
// name without regard to case; null for no node or an empty name.
const platform::CategoryItem *FindNodeByName(const platform::CategoryItem *node, const QString &name);
// Adds the category and, depth first in child order, all its descendants to the combo, each entry shown
// as its description behind two hyphens per level below level, with the picture of the combo's image list
// that GetCategoryIconKey names for it and its item number as the entry's value. Nothing without a combo
// or a category.
void AddCategoryToComboImageBox(uComboImageBox *combo, const QString &prefix, const platform::CategoryItem *category,
                                qint16 level);
// One entry of the user directory's action log (a daily file beside the directory); False when there is
// no user directory or the entry could not be written.
bool LogActionToDirectory(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                          qint32 Success);
// Reads the naming of the playout system's adverts logs for the station from the playout database's
// station settings (each trimmed; a missing one takes its default, an empty file path "Logs/Adverts"),
// program-wide; False, leaving them as they were, when no playout database is connected.
bool LoadAdvertsLogSettings(qint32 stationId);
struct AdvertsLogSettings
{
    QString FilenameFormat = QStringLiteral("yymmdd");
    QString Prefix;
    QString Suffix = QStringLiteral(".log");
    QString RelatedSuffix = QStringLiteral(".rec");
    QString FilePath1 = QStringLiteral("Logs/Adverts");
};
const AdvertsLogSettings &AdvertsLogs();

// Offers, once per computer, to copy the story templates beside the program into a database location
// that has none.
void CopyStoryTemplates(const QString &databaseLocation, QWidget *owner);
// Starts the web downloader from the machine value "Software\Quensor\Utils\Pagewick v4" AppLocation, else
// from beside this program, with "/debug" when the debug level is not 0; True when it started. A missing
// file or a failed start is reported in a message box.
bool StartPagewick(QWidget *owner);
