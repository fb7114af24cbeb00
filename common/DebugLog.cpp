#include "common/DebugLog.h"

#include "common/AppendedLogFile.h"
#include "common/DebugLogReset.h"
#include "common/ScopedCursor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "common/ProfileFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "common/iCommonWindows.h"
#include "platform/text/AnsiText.h"

namespace {

// One set per deliverable: the library is linked statically into each and kept private to it.
struct DebugLogState
{
    std::mutex mutex;
    int indentation = 0;
    bool registryConsulted = false;
    bool folderFailureShown = false;
    QString moduleName;
    // The day's file stays open from one line to the next, and its folder is made only when it is opened.
    AppendedLogFile file;
    QDate day;
    QString dayText;   // of day, as the file name has it
    // The local time of the second the last line was written in: a local time asks the C library, which
    // looks at the zone's file on disk every time, so a busy log asks once a second (a zone's offset only
    // ever changes between two seconds).
    qint64 second = -1;
    QDateTime secondStart;
};

DebugLogState &logState()
{
    static DebugLogState state;
    return state;
}

} // namespace

void ResetDebugLogState()
{
    {
        DebugLogState &state = logState();
        std::lock_guard lock(state.mutex);
        state.indentation = 0;
        state.registryConsulted = false;
        state.folderFailureShown = false;
        state.file.Close();
        state.second = -1;
    }
    GeneralFunctions::SetDebugPath(QString());
    GeneralFunctions::SetDebugLevel(5);   // the level a program starts with
}

namespace {

QString programNameNow()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QString::fromStdString(exe.stem().string());
}

QString runningProgramName()
{
    static const QString name = programNameNow();
    return name;
}

// The folder that log files go into, ending in "/". Reads the registry once per process at most.
QString resolveDebugFolder(DebugLogState &state)
{
    QString folder = GeneralFunctions::DebugPath();
    if (folder.isEmpty() && !state.registryConsulted) {
        state.registryConsulted = true;
        folder = ProfileFunctions::ReadRegistryText(platform::Hive::Machine, QStringLiteral("SOFTWARE\\Quensor"),
                                                    QStringLiteral("DebugPath"));
        if (!folder.isEmpty()) {
            if (!folder.endsWith(QLatin1Char('/')))
                folder += QLatin1Char('/');
            GeneralFunctions::SetDebugPath(folder);
        }
    }
    if (folder.isEmpty())
        return FileFunctions::SpecialFolder(36) + QStringLiteral("/DebugFiles/");
    // A folder set by a caller without its final separator would otherwise be glued to the file name.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

struct LastError
{
    int number = 0;
    QString description;
};

LastError &lastError()
{
    thread_local LastError error;
    return error;
}

void appendTwoDigits(QString &text, int number)
{
    text += QLatin1Char(char('0' + number / 10 % 10));
    text += QLatin1Char(char('0' + number % 10));
}

// One line as the log lays it out: time, hundredths, the memory figures at detail level, the two object
// counts, the indentation and the caller's text.
QString debugLine(const QTime &time, int current, int indentation, const QString &text)
{
    QString line;
    line.reserve(32 + 4 * indentation + text.size());
    appendTwoDigits(line, time.hour());
    line += QLatin1Char(':');
    appendTwoDigits(line, time.minute());
    line += QLatin1Char(':');
    appendTwoDigits(line, time.second());
    // Hundredths, rounded, but never "100": the field keeps its two digits.
    line += QLatin1Char('.');
    appendTwoDigits(line, qMin(99, qRound(time.msec() / 10.0)));
    if (current >= dbmMax && SystemFunctions::OsVersion().PlatformId == 2) {
        qint64 workingSet = 0;
        qint64 pageFileUsage = 0;
        GetProcessMemoryFigures(workingSet, pageFileUsage);
        line += QLatin1Char(' ') + GeneralFunctions::PadLeft(QString::number(workingSet), 10);
        line += QLatin1Char(' ') + GeneralFunctions::PadLeft(QString::number(pageFileUsage), 10);
    }
    // Graphics and user-interface object counts have no equivalent here: always 0.
    line += QLatin1String(" G:    0 U:    0");
    line += QString(4 * indentation, QLatin1Char(' '));
    line += QLatin1Char(' ');
    line += text;
    line += QLatin1String("\r\n");
    return line;
}

// The log file of path, open for appending: the one kept open when it is still that file, else opened
// anew once its folder is made. False when the folder cannot be made (folderMade false) or the file not
// opened.
bool openLogFile(DebugLogState &state, const QString &folder, const QString &path, bool &folderMade)
{
    folderMade = true;
    if (state.file.IsOpenAt(path))
        return true;
    state.file.Close();
    folderMade = FileFunctions::CreateFolder(folder);
    return folderMade && state.file.Open(path);
}

} // namespace

bool DebugLogTakes(int level)
{
    const int current = GeneralFunctions::DebugLevel();
    if (current == 0)
        return false;
    return current == -1 || (level == -1 ? dbmNormal : level) <= current;
}

void WriteDebugLog(const QString &text, int level, int indent)
{
    if (!DebugLogTakes(level))
        return;
    const int current = GeneralFunctions::DebugLevel();

    DebugLogState &state = logState();
    QString failedFolder;
    {
        std::lock_guard lock(state.mutex);
        if (indent == qnOutdent)
            state.indentation = qMax(0, state.indentation - 1);
        else if (indent == qnResetIndent)
            state.indentation = 0;

        const QString folder = resolveDebugFolder(state);
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
        if (nowMs / 1000 != state.second) {
            state.second = nowMs / 1000;
            state.secondStart = QDateTime::fromMSecsSinceEpoch(state.second * 1000);
        }
        const QTime now = state.secondStart.time().addMSecs(int(nowMs % 1000));
        const QDate today = state.secondStart.date();
        if (today != state.day) {
            state.day = today;
            state.dayText = today.toString(QStringLiteral("yyyyMMdd"));
        }
        const QString module = state.moduleName.isEmpty() ? runningProgramName() : state.moduleName;
        bool folderMade = true;
        if (openLogFile(state, folder, folder + module + QLatin1Char('.') + state.dayText + QStringLiteral(".log"),
                        folderMade))
            state.file.Write(debugLine(now, current, state.indentation, text).toUtf8());   // a failure loses the line
        if (folderMade) {
            if (indent == qnIndent)
                ++state.indentation;
            return;
        }
        // Shown once per process: the writer is called from everywhere, often from timers.
        if (state.folderFailureShown)
            return;
        state.folderFailureShown = true;
        failedFolder = folder;
    }
    // Outside the lock: a message box runs an event loop that may log again.
    if (iCommonWindows *windows = CommonWindows())
        windows->Ask(QStringLiteral("The Debug Files folder could not be created in '") + failedFolder + QStringLiteral("'!"),
                     platform::PromptButtons::Ok, platform::PromptIcon::Exclamation);
}

QString LoggedItemText(const QString &text)
{
    if (text.size() <= kLoggedItemCharacters)
        return text;
    qsizetype length = kLoggedItemCharacters;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QStringLiteral(" ... (%1 characters)").arg(text.size());
}

void GetProcessMemoryFigures(qint64 &workingSet, qint64 &pageFileUsage)
{
    // Working set is the resident size (VmRSS); page-file usage, the private memory that the process
    // has committed, is its private data size (VmData).
    workingSet = 0;
    pageFileUsage = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const auto kilobytes = [](const QByteArray &line) {
        const QByteArray number = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0);
        return number.toLongLong() * 1024;
    };
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            workingSet = kilobytes(line);
        else if (line.startsWith("VmData:"))
            pageFileUsage = kilobytes(line);
    }
    // The figures are 32-bit counters, ten digits in the log's columns. A larger one (an address-sanitizer
    // build reserves terabytes of data segment it never uses) is given as the largest they hold.
    workingSet = qMin<qint64>(workingSet, std::numeric_limits<qint32>::max());
    pageFileUsage = qMin<qint64>(pageFileUsage, std::numeric_limits<qint32>::max());
}

QString ReportError(const QString &action, int errorNumber, bool silent)
{
    if (errorNumber == 0)
        return ShowErrorMessage(action, QString(), silent);
    QString description = StandardErrorText(errorNumber).trimmed();
    if (description.isEmpty() && lastError().number == errorNumber)
        description = lastError().description + QStringLiteral(" (") + QString::number(errorNumber)
                      + QLatin1Char(')');
    return ShowErrorMessage(action, description, silent);
}

QString ShowErrorMessage(const QString &action, const QString &description, bool silent)
{
    const QString trimmedAction = TextFunctions::TrimSpaces(action);
    const QString trimmedDescription = TextFunctions::TrimSpaces(description);
    QString message = QStringLiteral("There was a problem ") + trimmedAction;
    if (!trimmedDescription.isEmpty())
        message += QStringLiteral(" and the error's description was reported as : \n\n\"") + trimmedDescription
                   + QLatin1Char('"');
    WriteDebugLog(message, dbmNormal, qnNone);
    // The box is the window layer's; without one the log line above is all.
    if (iCommonWindows *windows = CommonWindows(); windows && !silent) {
        const ScopedCursor arrow(Qt::ArrowCursor);
        windows->Ask(message, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation);
    }
    return message;
}

void CopyStringToByteArray(QByteArray &bytes, const QString &text)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = i < text.size() ? char(platform::ansiCode(text.at(i))) : '\0';
}

void SetDebugModuleName(const QString &name)
{
    DebugLogState &state = logState();
    std::lock_guard lock(state.mutex);
    state.moduleName = name;
}

QString DebugModuleName()
{
    DebugLogState &state = logState();
    std::lock_guard lock(state.mutex);
    return state.moduleName.isEmpty() ? runningProgramName() : state.moduleName;
}

QString StandardErrorText(int errorNumber)
{
    switch (errorNumber) {
    case errInvalidArgument: return QStringLiteral("Invalid procedure call or argument");
    case errOutOfMemory: return QStringLiteral("Out of memory");
    case errBadFileName: return QStringLiteral("Bad file name or number");
    case errFileNotFound: return QStringLiteral("File not found");
    case errDeviceIO: return QStringLiteral("Device I/O error");
    case errFileAlreadyExists: return QStringLiteral("File already exists");
    case errDiskFull: return QStringLiteral("Disk full");
    case errPermissionDenied: return QStringLiteral("Permission denied");
    case errPathFileAccess: return QStringLiteral("Path/File access error");
    case errPathNotFound: return QStringLiteral("Path not found");
    default: return QString();
    }
}

void SetLastError(int errorNumber, const QString &description)
{
    lastError() = LastError{errorNumber, description};
}

QString DebugLogFolderPath()
{
    DebugLogState &state = logState();
    std::lock_guard lock(state.mutex);
    return resolveDebugFolder(state);
}
