#pragma once

// Small helpers shared across the suite: temporary files, SQL text and date literals, date stamps in
// text, appending to and renaming files, the folder and file choosers, fitting text to a
// width and the measures of combo boxes and list columns. Failures are results; nothing throws.

#include <QDateTime>
#include <QString>
#include <functional>

#include "common/TimeStamp.h"
#include "platform/prompt/iPrompter.h"

class QComboBox;
class QFont;
class QFontMetrics;
class QTreeView;
class QWidget;

// A new file name in folder ("" for the temporary folder), "" on failure. The name starts with the
// first three letters or digits of the application title, upper-cased. Extension "TMP" (in any case)
// gives "<name>.tmp"; any other gives "<name>.<extension>". Either file is created empty and
// exclusively, so no other process can take the name between this call and its use. An extension
// holding "/" is refused.
QString GetTempFile(const QString &folder, const QString &extension);

// Text quoted for use inside single quotes: ' becomes ''. sqlServer True: with escapeWildcards, % becomes
// [%] and _ becomes [_]. sqlServer False (the file database): % becomes [%] always, _ stays.
// Statements bind their values; this is for the few texts that are shown or compared as SQL.
QString SQLSafeString(const QString &text, bool sqlServer, bool escapeWildcards);
// 'yyyymmdd hh:mm:ss' for SQL Server, #mmm d yyyy hh:mm:ss# (month name of the system language) for the
// file database; NULL for a Null date.
QString SQLDateLiteral(const QDateTime &date, bool sqlServer);

// "YYYY-MM-DDTHH:nn:ss" of a time stamp (missing seconds count as midnight).
QString FormatDateYMDT(const TimeStamp &stamp);
// The local date of a time stamp, rounded to whole seconds; 29 December 1899 00:00 (the date serial -1)
// when the day or the seconds are missing.
QDateTime DateFromDaySeconds(const TimeStamp &stamp);
// "yyyy-MM-ddTHH:nn:ss" of a stamp; toUtc first takes the stamp from local time to UTC, and only then
// does addZ append "Z".
QString FormatDateISO8601(const TimeStamp &stamp, bool toUtc, bool addZ);

// Appends the line and CR LF (UTF-8), creating the file when missing. False when nothing or not all was
// written, and for an empty path.
bool AppendLineToFile(const QString &path, const QString &line);
// Moves a file, refusing with a message box and -1 when either path has no folder or the destination
// exists; otherwise FileFunctions::MoveFile's result (0 when moved). Never replaces a file.
qint32 RenameFile(const QString &oldPath, const QString &newPath);

// Lets the user choose a folder, starting at startFolder (the home folder when empty); "" when cancelled.
// With the edit box option (0x10, in the default -1) a typed folder that does not exist brings the
// question whether to create it: No, or a failed creation, opens the picker again. The folder is chosen
// through the prompter (platform::Prompter).
QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder, int options = -1);

// The file choosers beside it. A filter is given in the common dialog's form, "Description|pattern;pattern|
// ..." ("Ini Files (*.ini)|*.ini|All Files (*.*)|*.*"); file names on this system tell letter case apart,
// so each pattern matches its upper- and lower-case spelling ("*.INI" and "*.ini") and "*.*" matches every
// file. A filter without "|" is taken as already in the chooser's own form. The prompter's file chooser
// (platform::Prompter) gets the converted filter.
using platform::FileChooserMode;
// The chooser's form of a common dialog filter (descriptions keep their text, without their own pattern
// list in brackets): "Ini Files (*.INI *.ini);;All Files (*)".
QString FileChooserFilter(const QString &filter);
// The path of an existing file chosen from startPath (a file or a folder; the home folder when empty);
// "" when cancelled.
QString ChooseOpenFile(QWidget *owner, const QString &title, const QString &startPath, const QString &filter);
// The path to save under, as chosen or typed (the dialog confirms replacing an existing file); "" when
// cancelled.
QString ChooseSaveFile(QWidget *owner, const QString &title, const QString &startPath, const QString &filter);
// The path of an existing file or of a new one, as chosen or typed; "" when cancelled.
QString ChooseFileName(QWidget *owner, const QString &title, const QString &startPath, const QString &filter);

// The longest beginning of text that fits width (pixels) in the font, cut back to a word's end
// when a space was met; "" for an empty text or one whose first character is too wide.
QString FitTextToWidth(const QFontMetrics &metrics, const QString &text, int width);
QString FitTextToWidth(const QFont &font, const QString &text, int width);

// Enables or disables a drop-down list and gives it the window background (enabled) or the button
// face colour (disabled). Does nothing without a control.
void SetComboEnabled(QComboBox *combo, bool enabled);

// The summed width of all columns except column (counted from 1); 0 without a list.
int GetOtherColumnsWidth(const QTreeView *list, int column);

// A text that may hold addresses, as it may be logged or shown: the user information of every address
// ("scheme://user:password@") is left out, and control characters become "?" so that outside text
// cannot forge a line of a log.
QString AddressForLog(const QString &text);
