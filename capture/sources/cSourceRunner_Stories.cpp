// A source's story pipeline: every capture path hands its text to ProcessStory; wire text is
// first cut into stories.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/cWireCapture.h"
#include "capture/sources/uComm3.h"
#include "capture/sources/cSourceRunner.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/HtmlToText.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/text/FileText.h"

#include <QFile>
#include <QTextDocumentFragment>

StoryOutcome cSourceRunner::ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                         const QString &externalReference, const QString &newsMLFile)
{
    if (!clsSourceConfig)
        return StoryOutcome::noStory(QString());
    cNewsDB *database = newsDatabase();
    if (!database)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    const QString location = database->DatabaseInfo() ? database->DatabaseInfo()->DatabaseLocation() : QString();
    cStoryProcessor processor(*this, *clsSourceConfig, *database, location + QStringLiteral("/Temp"));
    return processor.ProcessStory(story, capturedText, externalReference, newsMLFile);
}

SetAsideList &cSourceRunner::setAsideList()
{
    const QString base = INIFile.isEmpty() ? QString() : FileFunctions::PathWithoutExtension(INIFile);
    const QString listFile = base.isEmpty() ? QString() : base + QStringLiteral("-SetAside.txt");
    if (!m_setAsideLoaded || m_setAside.listFile() != listFile) {
        m_setAsideLoaded = true;
        m_setAside.Load(listFile, base.isEmpty() ? DownloadTempFolder() + QStringLiteral("/SetAside")
                                                 : base + QStringLiteral("-SetAside"));
    }
    return m_setAside;
}

bool cSourceRunner::setAsideFailing(const QString &key, const QString &name, const QString &localFile, qint64 check,
                                    const QString &reason)
{
    SetAsideList &list = setAsideList();
    if (reason.isEmpty() || !list.countFailure(key, reason, check))
        return false;
    const bool moved = list.setAside(key, reason, localFile);
    WriteSourceLog(QStringLiteral("Set aside after %1 checks (").arg(SetAsideList::kChecksToSetAside) + reason
                       + QStringLiteral("): ") + name
                       + (moved ? QString() : QStringLiteral(" - it could not be moved to ") + list.folder()),
                   dbmNormal);
    return true;
}

QString cSourceRunner::shownPart(const QString &text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    qsizetype length = most;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

void cSourceRunner::setAsideNotText(const QString &key, const QString &name, const QString &kind, const QString &localFile)
{
    SetAsideList &list = setAsideList();
    const QString why = QStringLiteral("Not a text file (") + kind + QLatin1Char(')');
    const bool moved = list.setAside(key, why, localFile);
    WriteSourceLog(QStringLiteral("Set aside (") + why + QStringLiteral("): ") + name
                       + (moved ? QString() : QStringLiteral(" - it could not be moved to ") + list.folder()),
                   dbmNormal);
}

void cSourceRunner::ShowStory(const QString &html)
{
    m_rawShown = shownPart(html, kRawStoryShown);
    // The raw-story box lays HTML out at a cost that grows with the square of its nesting and more:
    // markup nested deeper than any page is shown as its plain text. Every level the reader opens takes a
    // tag, but for the few it implies (html, body, a paragraph): a story with few tags, as most are, is
    // not read for it, which would cost a wire burst a few percent of its rate.
    constexpr qsizetype kImpliedLevels = 16;
    m_rawShownIsHtml = m_rawShown.count(u'<') + kImpliedLevels < kRawStoryShownDepth
                       || !HtmlNestsDeeperThan(m_rawShown, kRawStoryShownDepth);
    if (!m_rawShownIsHtml)
        m_rawShown = HtmlToPlainText(m_rawShown);
    emit rawStoryShown(m_rawShown, m_rawShownIsHtml);
}

void cSourceRunner::showRawStory(const QString &text)
{
    m_rawShown = shownPart(text, kRawStoryShown);
    m_rawShownIsHtml = false;
    emit rawStoryShown(m_rawShown, false);
}

cSourceRunner::StoryFile cSourceRunner::readStoryFile(const QString &path)
{
    StoryFile story;
    QFile file(path);
    story.read = file.open(QIODevice::ReadOnly);
    if (!story.read)
        return story;
    // The file's own text goes to the story pipeline (its field rules may need the line ends as they
    // came); the raw-story box only shows it. A file that is not text (audio or pictures in a folder
    // without a file-name filter) is no story.
    const QByteArray bytes = file.readAll();
    story.notText = notTextKind(bytes);
    if (story.notText.isEmpty()) {
        story.text = platform::fromFileText(bytes);
        showRawStory(story.text);
    }
    return story;
}

void cSourceRunner::ReportCorruptedStory(const cSourceConfig &source, const cNewsStory &story)
{
    m_program.CorruptedStoryReceived(&source, &story);
}

qint32 cSourceRunner::ReplyHandle() const
{
    return uHWndGrab1 ? uHWndGrab1->handle() : 0;
}

cWireCapture &cSourceRunner::wireCapture()
{
    if (m_wireCapture)
        return *m_wireCapture;
    WireCaptureHooks hooks;
    hooks.markers = [this] {
        if (!clsSourceConfig)
            return std::pair<QString, QString>();
        const cTextField &story = clsSourceConfig->TextConfiguration().story;
        return std::pair(story.Prefix(), story.Suffix());
    };
    hooks.bounce = [this](const QString &chunk) {
        const QString fresh = chunk.mid(qnCommCapture->ReplayedLength());
        if (qnCommBounce->IsOpen() && !fresh.isEmpty())
            qnCommBounce->Send(fresh);
    };
    hooks.displayText = [this] {
        // The wire text goes on from the text of the story shown last, as a person read it.
        if (m_rawShownIsHtml) {
            m_rawShown = QTextDocumentFragment::fromHtml(m_rawShown).toPlainText();
            m_rawShownIsHtml = false;
        }
        return m_rawShown;
    };
    hooks.setDisplayText = [this](const QString &text) {
        m_rawShown = text;
        m_rawShownIsHtml = false;
        emit wireTextShown(text);
    };
    hooks.storyReceived = [this](const QString &rawStory) { FileWireStory(rawStory); };
    hooks.cutStoryReceived = [this](const QString &rawStory) { FileWireStory(rawStory, true); };
    hooks.spoolFull = [this] { return SpoolFull(); };
    hooks.holdPort = [this](bool held) { qnCommCapture->SetReadHeld(held); };
    hooks.configurationError = [this](const QString &reason) { SetDisplayStatus(ledRed, reason); };
    hooks.log = [this](const QString &line, qint32 level, qint32 indent) { WriteSourceLog(line, level, indent); };
    m_wireCapture = std::make_unique<cWireCapture>(std::move(hooks));
    return *m_wireCapture;
}
