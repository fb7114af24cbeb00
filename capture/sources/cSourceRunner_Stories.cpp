// A source's story pipeline: every capture path hands its text to ProcessStory; wire text is
// first cut into stories.
#include "capture/config/cSourceConfig.h"
#include "capture/sources/StoryFileContent.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/wire/cWireCapture.h"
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
#include <QPointer>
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

std::optional<StoryOutcome> cSourceRunner::ProcessStoryThen(std::shared_ptr<cNewsStory> &story,
                                                            const QString &capturedText,
                                                            const QString &externalReference,
                                                            const QString &newsMLFile, StoryThen then)
{
    if (!clsSourceConfig)
        return StoryOutcome::noStory(QString());
    cNewsDB *database = newsDatabase();
    if (!database)
        return StoryOutcome::refusedByDatabase(QStringLiteral("No News Database is open"), platform::DbError::ObjectClosed);
    const QString location = database->DatabaseInfo() ? database->DatabaseInfo()->DatabaseLocation() : QString();
    cStoryProcessor processor(*this, *clsSourceConfig, *database, location + QStringLiteral("/Temp"));
    const quint64 generation = m_steps.generation();
    return processor.ProcessStoryApart(
        story, capturedText, externalReference, newsMLFile,
        [runner = QPointer<cSourceRunner>(this), generation, then = std::move(then)](
            StoryOutcome saved, std::shared_ptr<cNewsStory> story, cStoryProcessor::RunValues run) {
            // Everything is looked up again: the source, its settings and its database may have changed.
            if (!runner || runner->m_closed || runner->programClosing() || runner->m_steps.generation() != generation
                || !runner->clsSourceConfig || !runner->newsDatabase())
                return;
            cNewsDB &database = *runner->newsDatabase();
            const QString location = database.DatabaseInfo() ? database.DatabaseInfo()->DatabaseLocation() : QString();
            cStoryProcessor processor(*runner, *runner->clsSourceConfig, database, location + QStringLiteral("/Temp"));
            const StoryOutcome outcome = processor.FollowSave(*story, run, saved);
            then(outcome, std::move(story));
        });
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

StoryFile cSourceRunner::ReadStoryFile(const QString &path)
{
    // The raw-story box only shows the file's text.
    StoryFile story = readStoryFile(path);
    if (story.read && story.notText.isEmpty())
        showRawStory(story.text);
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
    hooks.storyReceived = [this](const QString &rawStory) { m_spool.FileWireStory(rawStory); };
    hooks.cutStoryReceived = [this](const QString &rawStory) { m_spool.FileWireStory(rawStory, true); };
    hooks.spoolFull = [this] { return m_spool.SpoolFull(); };
    hooks.holdPort = [this](bool held) { qnCommCapture->SetReadHeld(held); };
    hooks.configurationError = [this](const QString &reason) { SetDisplayStatus(ledRed, reason); };
    hooks.log = [this](const QString &line, qint32 level, qint32 indent) { WriteSourceLog(line, level, indent); };
    m_wireCapture = std::make_unique<cWireCapture>(std::move(hooks));
    return *m_wireCapture;
}
