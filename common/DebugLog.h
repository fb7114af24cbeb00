#pragma once

#include <QByteArray>
#include <QString>

// The debug log writer and error reports. Each deliverable (program or the core library) links its own
// copy of this module: its own indentation counter, debug level and daily log file.

enum enDebugLevel { dbmOff = 0, dbmNormal = 5, dbmMax = 10 };
enum enIndent { qnNone = 0, qnIndent = 1, qnOutdent = 2, qnResetIndent = 3 };

// Appends one line to "<folder><module>.<yyyymmdd>.log" when the current level lets it through.
// level -1 counts as 5; indent is one of enIndent.
void WriteDebugLog(const QString &text, int level = -1, int indent = qnNone);
// True when the current level lets a line of level through: a caller that builds its text at some cost
// asks first.
bool DebugLogTakes(int level = -1);

// What a log line holds of one item's text (a story, its title, a field, a mail's subject): its first
// kLoggedItemCharacters characters and its full length, so that a long item never fills the log; the
// item itself is stored whole.
constexpr qsizetype kLoggedItemCharacters = 4096;
QString LoggedItemText(const QString &text);

// Working set and page-file usage of this process, in bytes (from /proc).
void GetProcessMemoryFigures(qint64 &workingSet, qint64 &pageFileUsage);

// Builds "There was a problem " + action [+ description], logs it and, unless silent, shows it in a
// warning box through the windows the program set (SetCommonWindows; without them it is only logged).
// Returns the message.
QString ReportError(const QString &action, int errorNumber, bool silent);
QString ShowErrorMessage(const QString &action, const QString &description, bool silent);

// Fills bytes with the ANSI codes of text, 0 once the text is exhausted; never grows the array.
void CopyStringToByteArray(QByteArray &bytes, const QString &text);

// The module name that names this deliverable's log file (its program or library file name without
// extension); set once at start-up by the deliverable, defaults to the running program's name.
void SetDebugModuleName(const QString &name);
QString DebugModuleName();
// The folder the daily log files go into, ending in "/" (debug copies of captured text go there too).
QString DebugLogFolderPath();

// Error numbers that this library reports with standard texts of its own (StandardErrorText).
enum enErrorNumber {
    errInvalidArgument = 5,
    errOutOfMemory = 7,
    errBadFileName = 52,
    errFileNotFound = 53,
    errDeviceIO = 57,
    errFileAlreadyExists = 58,
    errDiskFull = 61,
    errPermissionDenied = 70,
    errPathFileAccess = 75,
    errPathNotFound = 76
};

// The standard text of an error number; "" for a number without one.
QString StandardErrorText(int errorNumber);

// The most recent error of the calling thread, as the failing step left it: the data layer and other
// callers set it right after a failure, so that ReportError(action, number) finds its description when
// the number has no standard text.
void SetLastError(int errorNumber, const QString &description);
