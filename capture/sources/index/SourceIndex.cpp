// A source's story index files: a local index, or a web index that the web downloader fetches
// first, lists story files; every new one is asked of the web downloader and filed when it arrives.
#include "capture/config/cSourceConfig.h"
#include "capture/frame/DownloadNames.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/cStoryDownloadRequests.h"
#include "capture/sources/SourceSetAside.h"
#include "capture/sources/downloads/DownloadResults.h"
#include "capture/sources/iSourceContext.h"
#include "capture/sources/index/SourceIndex.h"
#include "common/cStepScheduler.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/GeneralFunctions.h"
#include "newsdb/cNewsDB.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/text/FileText.h"
#include "shared/CopyDataMessage.h"
#include "shared/DownloadMessage.h"
#include "shared/DownloaderCaption.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kIndexPiece = 8192;
constexpr qsizetype kMostNewNames = 1000;
constexpr qsizetype kMostLinkedAudioRequests = 10;
constexpr int kResponseTimeoutMs = 500;

QString notFiledReason()
{
    return QStringLiteral("Not filed after %1 requests").arg(IndexRequestBackoff::kTries);
}

// A web request: the index and its story files, as the downloader has always been sent them.
QString webRequest(const QString &reference, const QString &source, const QString &destination)
{
    DownloadMessage message;
    message.Reference = reference;
    message.Type = QStringLiteral("HTTP");
    message.SourceFileName = source;
    message.DestinationFileName = destination;
    using Pair = DownloadMessage::Pair;
    return message.RequestText({Pair::Reference, Pair::Type, Pair::SourceFileName, Pair::DestinationFileName});
}

// The names of the index in the order they are asked for: the oldest entries first, and with audio
// from links in the stories at most the oldest ten, since each story brings downloads of its own.
QStringList namesToRequest(const QStringList &names, bool latestAtTop, bool audioFromLinks)
{
    QStringList chosen = names;
    if (audioFromLinks && chosen.size() > kMostLinkedAudioRequests)
        chosen = latestAtTop ? chosen.mid(chosen.size() - kMostLinkedAudioRequests) : chosen.first(kMostLinkedAudioRequests);
    if (latestAtTop)
        std::reverse(chosen.begin(), chosen.end());
    return chosen;
}

// A story file's address as a web server expects it: the name as the index writes it, in its own letter
// case, with its escapes kept and what an address cannot hold (a space, a letter outside ASCII) escaped
// once, so "with%20space.txt" and "with space.txt" are the same file.
QString storyAddress(const QString &address)
{
    if (!SourceIndex::IsWebAddress(address) && !address.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive))
        return address;
    const QUrl url(address, QUrl::TolerantMode);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : address;
}

} // namespace

SourceIndex::SourceIndex(iSourceContext &source, SourceSetAside &setAside, DownloadResults &downloads, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_setAside(setAside)
    , m_downloads(downloads)
{
    m_downloadedIndexTimer.setInterval(1000);
    connect(&m_downloadedIndexTimer, &QTimer::timeout, this, &SourceIndex::tmrProcessDownloadedStoryIndex_Timer);
}

void SourceIndex::log(const QString &text, qint32 level, qint32 indent) const
{
    m_source.WriteSourceLog(text, level, indent);
}

QString SourceIndex::WithoutWebScheme(QString address)
{
    return address.remove(QStringLiteral("http://"), Qt::CaseInsensitive).remove(QStringLiteral("https://"), Qt::CaseInsensitive);
}

bool SourceIndex::IsWebAddress(const QString &address)
{
    return address.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
           || address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

IndexRequestBackoff &SourceIndex::indexBackoff()
{
    const QString slotFile = m_source.SlotFile();
    const QString base = slotFile.isEmpty() ? QString() : FileFunctions::PathWithoutExtension(slotFile);
    const QString listFile = base.isEmpty() ? QString() : base + QStringLiteral("-IndexRequests.txt");
    if (!m_indexBackoffLoaded || m_indexBackoff.listFile() != listFile) {
        m_indexBackoffLoaded = true;
        m_indexBackoff.Load(listFile);
    }
    return m_indexBackoff;
}

bool SourceIndex::ProcessIndexFile(const QString &IndexFileName)
{
    return startIndexScan(IndexFileName, false, false);
}

bool SourceIndex::CheckLocalIndex(const QString &IndexFileName)
{
    startIndexScan(IndexFileName, true, false);
    return !(m_scan && m_scan->fromStoryCheck);
}

void SourceIndex::Stop()
{
    // The log's indentation closes what the scan opened, as its own end would have.
    if (m_scan) {
        log(QStringLiteral("Finished ProcessIndexFile - stopped"), dbmNormal, qnOutdent);
        if (m_scan->fromStoryCheck)
            log(QStringLiteral("Finished CheckStoryIndex_Timer - stopped"), dbmMax, qnOutdent);
    }
    m_scan.reset();
}

void SourceIndex::DropDownloadedIndex()
{
    m_downloadedIndexTimer.stop();
    m_downloadedIndexTimer.setProperty("Tag", QString());
}

void SourceIndex::IndexDownloaded(const QString &indexFile)
{
    m_source.StampChecks(false);
    // A newer index replaces one still waiting, which is then of no use to anyone.
    const QString waiting = m_downloadedIndexTimer.property("Tag").toString();
    if (!waiting.isEmpty() && waiting != indexFile)
        QFile::remove(waiting);
    m_downloadedIndexTimer.setProperty("Tag", indexFile);
    m_downloadedIndexTimer.start();
}

bool SourceIndex::startIndexScan(const QString &IndexFileName, bool fromStoryCheck, bool downloadedCopy)
{
    log(QStringLiteral("Starting ProcessIndexFile ") + IndexFileName, dbmNormal, qnIndent);
    m_source.StampChecks(false);
    if (IndexFileName.isEmpty()) {
        log(QStringLiteral("Exit - No filename"), dbmNormal, qnOutdent);
        return false;
    }
    const double size = FileFunctions::FileSize(IndexFileName);
    if (size < 0 || !m_source.SourceConfig()) {
        log(QStringLiteral("Exit - File empty"), dbmNormal, qnOutdent);
        return false;
    }
    const cSourceText &text = m_source.SourceConfig()->TextConfiguration();
    if (IsWebAddress(text.StoryIndexFilename) && size == 0) {
        // A downloaded index that came back empty.
        if (!QFile::remove(IndexFileName))
            m_source.AddRecentItem(nitStory, 0, QDateTime::currentDateTime(),
                          QStringLiteral("Can't delete ") + FileFunctions::FileNamePart(IndexFileName), QString(),
                          QStringLiteral("<Fail!>"));
        log(QStringLiteral("Exit - Index File Length =0 "), dbmNormal, qnOutdent);
        return false;
    }
    if (m_scan) {
        log(QStringLiteral("Exit - Another index is being read"), dbmNormal, qnOutdent);
        return false;
    }

    const ProcessingStep processing(m_source);
    m_source.SetStatusBarText(QStringLiteral("Opening Index File..."));
    auto scan = std::make_unique<IndexScan>();
    scan->path = IndexFileName;
    scan->fromStoryCheck = fromStoryCheck;
    scan->downloadedCopy = downloadedCopy;
    QFile file(IndexFileName);
    const bool opened = file.open(QIODevice::ReadOnly);
    // Decoded whole: the encoding is told by the mark or by the bytes of the whole file.
    if (opened)
        scan->text = platform::fromFileText(file.readAll());
    file.close();
    m_scan = std::move(scan);
    if (!opened) {
        // Nothing to read: nothing to ask for.
        m_scan->fromStoryCheck = false;
        m_scan->downloadedCopy = false;
        requestIndexedStories();
        endIndexScan();
        return true;
    }
    m_source.SetStatusBarText(QStringLiteral("Scanning Index File..."));
    indexBackoff().countPass();
    m_source.Steps().post([this] { indexStep(); });
    return true;
}

void SourceIndex::indexStep()
{
    if (!m_scan || m_source.Closed())
        return;
    if (m_source.ProgramClosing() || !m_source.SourceConfig()) {
        log(QStringLiteral("Exit - Closing"), dbmNormal, qnOutdent);
        m_scan.reset();
        return;
    }
    const ProcessingStep processing(m_source);
    IndexScan &scan = *m_scan;
    scan.searched += QStringView(scan.text).mid(scan.taken, kIndexPiece);
    scan.taken += kIndexPiece;
    takeIndexNames(scan, m_source.SourceConfig()->TextConfiguration());
    if (scan.taken < scan.text.size() && scan.names.size() <= kMostNewNames) {
        m_source.Steps().post([this] { indexStep(); });
        return;
    }
    requestIndexedStories();
    m_indexBackoff.dropUnlisted(m_indexBackoff.passes());
    if (!m_indexBackoff.Save())
        log(QStringLiteral("The index requests could not be recorded in ") + m_indexBackoff.listFile(), dbmNormal);
    endIndexScan();
}

void SourceIndex::takeIndexNames(IndexScan &scan, const cSourceText &text)
{
    const QString prefix = text.StoryIndexStoryFilename.Prefix();
    const QString suffix = text.StoryIndexStoryFilename.Suffix();
    while (scan.names.size() <= kMostNewNames) {
        if (scan.suffixFrom < 0) {
            const qsizetype start = scan.searched.indexOf(prefix, 0, Qt::CaseInsensitive);
            if (start < 0 || scan.searched.isEmpty()) {
                // A prefix cut by the piece's end is found with the next piece.
                scan.searched = scan.searched.right(prefix.size() + 1);
                return;
            }
            // The text before the name is never searched again.
            scan.searched.remove(0, start);
            scan.suffixFrom = prefix.size();
        }
        const qsizetype end = scan.searched.indexOf(suffix, scan.suffixFrom, Qt::CaseInsensitive);
        if (end < 0) {
            // The next piece is searched from where a suffix cut by this piece's end could begin.
            scan.suffixFrom = qMax(prefix.size(), scan.searched.size() - suffix.size() + 1);
            return;
        }
        scan.suffixFrom = -1;
        const QString listed = scan.searched.mid(prefix.size(), end - prefix.size());
        if (!listed.isEmpty()) {
            const QString name = storyAddress(text.ModStoryFileFilename.ProcessField(listed));
            if (name != scan.lastName && !scan.names.contains(name) && isNewIndexName(name, listed)) {
                scan.names << name;
                scan.lastName = name;
            }
        }
        scan.searched.remove(0, end + 1);
    }
}

bool SourceIndex::isNewIndexName(const QString &name, const QString &listed)
{
    cSourceText &text = m_source.SourceConfig()->TextConfiguration();
    // Earlier versions noted a name lowered, with "%20" made a space: a story filed under that key is
    // not fetched again.
    const QString earlierKey = text.ModStoryFileFilename.ProcessField(
        listed.toLower().replace(QStringLiteral("%20"), QStringLiteral(" ")));
    if (text.AlreadyProcessedStory(name) || (earlierKey != name && text.AlreadyProcessedStory(earlierKey))) {
        // A name asked for before has become a story: the downloader brings this index's files.
        if (m_indexBackoff.tries(name) > 0) {
            m_indexBackoff.noteArrival();
            m_indexBackoff.forget(name);
        }
        return false;
    }
    if (m_setAside.List().Contains(name))
        return false;
    switch (m_indexBackoff.turnOf(name, m_indexBackoff.passes())) {
    case IndexRequestBackoff::Turn::Ask:
        return true;
    case IndexRequestBackoff::Turn::Wait:
        return false;
    case IndexRequestBackoff::Turn::GiveUp:
        break;
    }
    const qint64 firstAsked = m_indexBackoff.firstAsked(name);
    m_indexBackoff.forget(name);
    // While no story of the index arrived since the name's first ask, the fault may be the server's or
    // the network's: the name starts its asks again rather than being given up.
    if (m_indexBackoff.arrivalPass() <= firstAsked)
        return true;
    m_setAside.List().setAside(name, notFiledReason());
    log(QStringLiteral("Set aside (") + notFiledReason() + QStringLiteral("): ") + name, dbmNormal);
    return false;
}

void SourceIndex::requestIndexedStories()
{
    const cSourceText &text = m_source.SourceConfig()->TextConfiguration();
    m_source.SetStatusBarText(QStringLiteral("Requesting Story Files..."));
    const QStringList chosen = namesToRequest(m_scan->names, text.StoryIndexLatestAtTop,
                                              m_source.SourceConfig()->AudioConfiguration().SourceType == 5);
    // A request that reaches no downloader is no try of the name.
    const bool downloaderThere = platform::findWindow(kDownloaderCaption) != 0;
    for (qsizetype k = 0; k < chosen.size(); ++k) {
        m_source.SetStatusBarText(QStringLiteral("Requesting Story Files...(%1 of %2)").arg(k + 1).arg(chosen.size()));
        const QString destination = m_downloads.DownloadDestinationFor(chosen[k]);
        if (destination.isEmpty())
            continue;
        const QString request = webRequest(QStringLiteral("WEBSTORY"), chosen[k], destination);
        log(QStringLiteral("Requesting file via HTTP from Pagewick ") + request, dbmNormal);
        m_downloads.SendDownloadRequest(request, destination, chosen[k]);
        if (downloaderThere)
            m_indexBackoff.asked(chosen[k], m_indexBackoff.passes());
    }
    m_source.SetStatusBarText(QString());
}

void SourceIndex::endIndexScan()
{
    log(QStringLiteral("Finished ProcessIndexFile"), dbmNormal, qnOutdent);
    const std::unique_ptr<IndexScan> scan = std::move(m_scan);
    if (scan->downloadedCopy && m_source.SourceConfig() && IsWebAddress(m_source.SourceConfig()->TextConfiguration().StoryIndexFilename))
        QFile::remove(scan->path);
    if (scan->fromStoryCheck)
        emit storyCheckOver();
}

bool SourceIndex::DownloadStoryIndexFile()
{
    log(QStringLiteral("Starting DownloadStoryIndexFile"), dbmNormal, qnIndent);
    const QString index = m_source.SourceConfig() ? m_source.SourceConfig()->TextConfiguration().StoryIndexFilename : QString();
    if (index.isEmpty()) {
        log(QStringLiteral("Exit as no StoryIndexFile"), dbmNormal, qnOutdent);
        return false;
    }
    if (!CheckPagewickResponding()) {
        m_source.SetTextCaption(QStringLiteral("(Waiting for Quensor Pagewick..)"));
        log(QStringLiteral("Exit as Waiting for Pagewick"), dbmNormal, qnOutdent);
        return false;
    }
    m_source.SetTextCaption(WithoutWebScheme(index));
    const QString destination = m_downloads.DownloadDestinationFor(index);
    if (destination.isEmpty()) {
        log(QStringLiteral("Exit as no Temp folder for the download"), dbmNormal, qnOutdent);
        return false;
    }
    const QString request = webRequest(QStringLiteral("WEBINDEX"), index, destination);
    log(QStringLiteral("Requesting Index file via HTTP from Pagewick ") + request, dbmNormal);
    m_downloads.SendDownloadRequest(request, destination, index);
    m_source.StampChecks(false);
    log(QStringLiteral("Finished DownloadStoryIndexFile"), dbmNormal, qnOutdent);
    return true;
}

bool SourceIndex::CheckPagewickResponding()
{
    log(QStringLiteral("Starting CheckPagewickResponding"), dbmNormal, qnIndent);
    const qint32 window = platform::findWindow(kDownloaderCaption);
    if (window == 0) {
        log(QStringLiteral("Exit as can't find Pagewick 2 Window"), dbmNormal, qnOutdent);
        return false;
    }
    const bool answered = platform::sendNullMessage(window, kResponseTimeoutMs);
    log(QStringLiteral("Finished CheckPagewickResponding"), dbmNormal, qnOutdent);
    return answered;
}

void SourceIndex::tmrProcessDownloadedStoryIndex_Timer()
{
    if (m_source.ProgramClosing() || m_source.Closed())
        return;
    const QString path = m_downloadedIndexTimer.property("Tag").toString();
    log(QStringLiteral("Starting tmrProcessDownloadedStoryIndex_Timer ") + path, dbmNormal, qnIndent);
    if (path.isEmpty()) {
        log(QStringLiteral("Exit - no file"), dbmNormal, qnOutdent);
        return;
    }
    if (m_scan) {
        // The index being read goes on; this newer one waits in the Tag for a later tick.
        log(QStringLiteral("Exit - an index is being read"), dbmNormal, qnOutdent);
        return;
    }
    // The path is taken before the scan: a result that arrives during it leaves a newer index in the Tag,
    // with the timer on again, for the next tick.
    m_downloadedIndexTimer.stop();
    m_downloadedIndexTimer.setProperty("Tag", QString());
    // The copy is deleted once its scan has ended (at once when there is nothing to scan).
    startIndexScan(path, false, true);
    if (!m_scan && m_source.SourceConfig() && IsWebAddress(m_source.SourceConfig()->TextConfiguration().StoryIndexFilename))
        QFile::remove(path);
    log(QStringLiteral("Finished tmrProcessDownloadedStoryIndex_Timer"), dbmNormal, qnOutdent);
}
