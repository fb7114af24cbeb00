// The source window's story pipeline: every capture path hands its text to ProcessStory.
#include "capture/config/cSourceConfig.h"
#include "capture/frame/frmMain.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/frmSource.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/databases/NewsDatabaseInfo.h"
#include "platform/ipc/MessageWindow.h"

#include <QCoreApplication>
#include <QTextEdit>

// Gives null, with story left as it came, while the slot has no settings or no database is open.
std::shared_ptr<cNewsStory> frmSource::ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                                    const QString &externalReference, const QString &newsMLFile)
{
    cNewsDB *database = m_main.NewsDatabase();
    if (!clsSourceConfig || !database)
        return nullptr;
    const QString location = database->DatabaseInfo() ? database->DatabaseInfo()->DatabaseLocation() : QString();
    // Made afresh for each call, so settings or a database replaced between two stories count from
    // the next one; a location of "D:/News" gives "D:/News/Temp".
    cStoryProcessor processor(*this, *clsSourceConfig, *database, location + QStringLiteral("/Temp"));
    return processor.ProcessStory(story, capturedText, externalReference, newsMLFile);
}

void frmSource::ShowStory(const QString &html)
{
    // Replaces what the box showed and reads the text as markup, so a literal "<" must come
    // escaped.
    txtRawStory->setHtml(html);
}

void frmSource::ReportCorruptedStory(const cSourceConfig &source, const cNewsStory &story)
{
    // Only addresses are passed on: nothing here keeps the story alive after the call.
    m_main.CorruptedStoryReceived(&source, &story);
}

qint32 frmSource::ReplyHandle() const
{
    // 0 stands for no window to answer to.
    return uHWndGrab1 ? uHWndGrab1->handle() : 0;
}

void frmSource::HandleEvents()
{
    // Timers and clicks run inside this call, so members may have changed when it returns;
    // m_fileingSpool stops a spool pass from starting within another.
    QCoreApplication::processEvents();
}
