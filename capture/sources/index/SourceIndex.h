#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "capture/sources/IndexRequestBackoff.h"

class DownloadResults;
class SourceSetAside;
class cSourceText;
class iSourceContext;

// A source's story index files: a local index, or a web index that the web downloader fetches first,
// lists story files; every new one is asked of the web downloader (and filed when it arrives). An index
// is read one piece a step on the source's step scheduler, the requests sent at its end.
class SourceIndex : public QObject
{
    Q_OBJECT
public:
    SourceIndex(iSourceContext &source, SourceSetAside &setAside, DownloadResults &downloads,
                QObject *parent = nullptr);

    // Reads a local index (or a downloaded copy) and asks the web downloader for each new story file it
    // lists; False on its early exits.
    bool ProcessIndexFile(const QString &IndexFileName);
    // The story check of a local index: True when it ended at once, False when it goes on in steps
    // (storyCheckOver follows).
    bool CheckLocalIndex(const QString &IndexFileName);
    // Asks the web downloader for the web index; True when the request was sent.
    bool DownloadStoryIndexFile();
    // True when the web downloader's window exists and answers within 500 ms.
    bool CheckPagewickResponding();
    // A downloaded web index waits for the timer (its Tag), which reads it.
    void IndexDownloaded(const QString &indexFile);
    void tmrProcessDownloadedStoryIndex_Timer();
    QTimer &DownloadedIndexTimer() { return m_downloadedIndexTimer; }
    // True while an index is being read.
    bool Scanning() const { return m_scan != nullptr; }
    // Ends the index being read between two pieces (a close, a removal, new settings).
    void Stop();
    // Forgets a downloaded index waiting to be read.
    void DropDownloadedIndex();

    // "http://" and "https://" addresses (any letter case) are fetched; anything else is a local path.
    static bool IsWebAddress(const QString &address);
    // An address as the text caption shows it: without its "http://" or "https://".
    static QString WithoutWebScheme(QString address);

signals:
    // The index a story check read has been read to its end.
    void storyCheckOver();

private:
    // An index being read, one piece a step. The search for a name's end goes on from where the last
    // one stopped, so a prefix never closed by its suffix costs each piece only its own length.
    struct IndexScan
    {
        QString path;
        QString text;   // the whole index, decoded; searched one piece a step
        qsizetype taken = 0;
        QString searched;
        qsizetype suffixFrom = -1;   // where the search for the open name's suffix goes on; -1: none open
        QString lastName;
        QStringList names;
        bool fromStoryCheck = false;
        bool downloadedCopy = false;
    };
    bool startIndexScan(const QString &IndexFileName, bool fromStoryCheck, bool downloadedCopy);
    void indexStep();
    // The new names in the piece searched so far, at most kMostNewNames; what may still begin a name
    // stays for the next piece.
    void takeIndexNames(IndexScan &scan, const cSourceText &text);
    void requestIndexedStories();
    // True for a name of the index to ask for at this pass: not filed, not set aside, and its turn by its
    // back-off; a name whose asks are over is set aside here (listed: the name as the index writes it).
    bool isNewIndexName(const QString &name, const QString &listed);
    void endIndexScan();
    IndexRequestBackoff &indexBackoff();
    void log(const QString &text, qint32 level = 5, qint32 indent = 0) const;

    iSourceContext &m_source;
    SourceSetAside &m_setAside;
    DownloadResults &m_downloads;
    QTimer m_downloadedIndexTimer;
    std::unique_ptr<IndexScan> m_scan;
    // The index's names asked for and not filed yet, each with its back-off; the index passes so far, and
    // the last pass that found a name asked before filed. A name is given up only when some story of the
    // index arrived after its first ask, so a server or network that is down sets nothing aside.
    // Kept beside the slot file, so a restart goes on with each name's back-off (indexBackoff loads it).
    IndexRequestBackoff m_indexBackoff;
    bool m_indexBackoffLoaded = false;
};
