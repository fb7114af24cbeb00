/*
 * Carries out one run of the fetcher: it collects the run's values, has DownloadRSSFeed fetch and
 * parse the feed through a temporary file, and stays in the event loop while items remain to be
 * sent. The window and the address are checked before any file is made. Each way out writes the
 * "Finish" line with an outdent that closes the indent of the "Start" line, so a new early return
 * needs it too.
 */
#include "rssfetch/Feedmole.h"

#include "common/CommonHelpers.h"
#include "common/GeneralFunctions.h"
#include "common/KeyValueText.h"
#include "common/cStepScheduler.h"
#include "platform/registry/Registry.h"
#include "rssfetch/RSSFeed.h"
#include "shared/FeedDates.h"
#include "shared/qnGeneral.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

QString switchValue(const QString &commandLine, const char *name)
{
    return KeyValueText(commandLine).Value(QString::fromLatin1(name));
}

// Text that is no finite number gives 0, which means no limit. Others are rounded and held to the
// 16-bit range before the cast, which could not represent them otherwise: "120.5" gives 121 and
// "99999" gives 32767.
qint16 limitValue(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return qint16(qBound(-32768.0, std::round(value), 32767.0));
}

} // namespace

FeedmoleRun ReadFeedmoleCommandLine(const QString &commandLine)
{
    FeedmoleRun run;
    run.DestinationWindow = switchValue(commandLine, "/HWND");
    run.URL = switchValue(commandLine, "/URL").remove(QLatin1Char('"'));
    const QString fromEnvironment = qEnvironmentVariable(kFeedAddressVariable).trimmed();
    if (!fromEnvironment.isEmpty())
        run.URL = fromEnvironment;
    run.Since = switchValue(commandLine, "/SINCE").remove(QLatin1Char('"'));
    run.DelayMs = switchValue(commandLine, "/DELAYMS");
    run.MaxImageWidth = limitValue(switchValue(commandLine, "/MAXIMAGEWIDTH"));
    run.MaxImageHeight = limitValue(switchValue(commandLine, "/MAXIMAGEHEIGHT"));
    return run;
}

qint64 FeedDownloadLimit()
{
    constexpr qint64 defaultMegabytes = 32;
    const qint64 value = platform::Registry::readNumber(platform::Hive::Machine, QString::fromLatin1(kFeedmoleSettingsKey),
                                                        QStringLiteral("MaxDownloadMB"), defaultMegabytes);
    // A value outside 1 to 1048576 megabytes is replaced by the default, not moved to the nearest
    // bound: 0 and -5 both give 32 MB, or 33554432 bytes. The upper bound also keeps the
    // multiplication far inside 64 bits.
    return (value > 0 && value <= 1024 * 1024 ? value : defaultMegabytes) * 1024 * 1024;
}

QString FeedAddressForLog(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (!trimmed.contains(QStringLiteral("://"))) {
        const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
        const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
        // Only an "@" ahead of the first slash ends a login: "u:p@host/feed" has them at 3 and 8
        // and becomes "host/feed", while "host/a@b" keeps its path whole.
        if (at >= 0 && (slash < 0 || at < slash))
            return AddressForLog(trimmed.mid(at + 1));
    }
    return AddressForLog(trimmed);
}

void WriteProcessLog(const QString &text, int level, int indent)
{
    WriteDebugLog(GeneralFunctions::PadLeft(QString::number(QCoreApplication::applicationPid()), 10)
                      + QLatin1Char(' ') + AddressForLog(text),
                  level, indent);
}

int FeedmoleMain()
{
    SetDebugMode();
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString commandLine = CommandLine();
    const FeedmoleRun run = ReadFeedmoleCommandLine(commandLine);
    // The command line may name the feed without a scheme: its login is left out of the log too.
    QString loggedLine = commandLine;
    // Read again instead of taken from run.URL, which has lost its quotes and may hold the
    // environment's address; the replacement has to match the command line's own text.
    const QString urlValue = switchValue(commandLine, "/URL");
    if (!urlValue.isEmpty())
        loggedLine.replace(urlValue, FeedAddressForLog(urlValue));
    WriteProcessLog(QStringLiteral("Start ") + programName + QLatin1Char(' ') + loggedLine, dbmNormal, qnIndent);
    const QString finish = QStringLiteral("Finish ") + programName;
    if (run.DestinationWindow.trimmed().isEmpty()) {
        WriteProcessLog(QStringLiteral("No destination hwnd specified"), dbmNormal);
        WriteProcessLog(finish, dbmNormal, qnOutdent);
        return 0;
    }
    if (run.URL.trimmed().isEmpty()) {
        WriteProcessLog(QStringLiteral("No RSS URL specified"), dbmNormal);
        WriteProcessLog(finish, dbmNormal, qnOutdent);
        return 0;
    }
    const QString temporaryFile = GetTempFile(QString(), QStringLiteral("xml"));
    if (temporaryFile.isEmpty()) {
        WriteProcessLog(QStringLiteral("No temporary file for the feed"), dbmNormal);
    } else {
        // Lives in this block so that it outlasts the event loop below, which runs its remaining
        // steps.
        cStepScheduler steps;
        DownloadRSSFeed(run, temporaryFile, steps);
        // The file can go before the items are sent, as DownloadRSSFeed has read it whole and its
        // steps hold their own copy of the items.
        QFile::remove(temporaryFile);
        // The items still to send go out from the program's own event loop, which ends with the last.
        if (steps.isPending()) {
            QObject::connect(&steps, &cStepScheduler::finished, QCoreApplication::instance(), &QCoreApplication::quit);
            QCoreApplication::exec();
        }
    }
    WriteProcessLog(finish, dbmNormal, qnOutdent);
    return 0;
}
