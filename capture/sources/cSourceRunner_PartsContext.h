#pragma once

#include "capture/sources/LargeStoryJob.h"
#include "capture/sources/cStoryProcessor.h"
#include "capture/sources/cSourceRunner.h"

// What the parts of a source (its carts, set-aside lists, downloads, index, folder checks, wire source,
// mailbox and polling) are handed of it: the runner's settings, lamp, status, log, story pipeline and
// step scheduler, looked up afresh at every call. The runner itself offers only what the program and its
// window call.
class cSourceRunner::PartsContext : public iWireSourceContext, public iDownloadChecks
{
public:
    explicit PartsContext(cSourceRunner &runner)
        : m_runner(runner)
    {
    }

    // iStoryHost
    qint16 SourceNumber() const override { return m_runner.m_sourceNumber; }
    qint32 audioStartCart() const override { return m_runner.audioStartCart(); }
    qint32 audioEndCart() const override { return m_runner.audioEndCart(); }
    void SetProcessing(bool processing) override { m_runner.SetProcessing(processing); }
    bool bProcessing() const override { return m_runner.m_processing; }
    void WriteSourceLog(const QString &text, qint32 level, qint32 indent) override
    {
        m_runner.WriteSourceLog(text, level, indent);
    }
    void SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText) override
    {
        m_runner.SetDisplayStatus(StatusLED, ToolTipText);
    }
    void ShowStory(const QString &html) override;
    void ReportCorruptedStory(const cSourceConfig &source, const cNewsStory &story) override;
    qint32 ReplyHandle() const override { return m_runner.ReplyHandle(); }
    void NoteDownloadRequest(const QString &destination, const QString &source) override;

    // iSourceContext
    cSourceConfig *SourceConfig() const override { return m_runner.SourceConfig(); }
    QString SlotFile() const override { return m_runner.INIFile; }
    cNewsDB *NewsDatabase() const override { return m_runner.m_program.NewsDatabase(); }
    bool ProgramClosing() const override { return m_runner.m_program.Closing(); }
    void SetStatusBarText(const QString &text) override { m_runner.m_status.SetStatusBarText(text); }
    QString StatusBarText() const override { return m_runner.m_status.StatusBarText(); }
    // The story pipeline (cSourceRunner_Stories.cpp): without a news database the database refuses the
    // text; without a configuration the text makes no story.
    StoryOutcome ProcessStory(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                              const QString &externalReference, const QString &newsMLFile) override;
    std::optional<StoryOutcome> ProcessStoryThen(std::shared_ptr<cNewsStory> &story, const QString &capturedText,
                                                 const QString &externalReference, const QString &newsMLFile,
                                                 StoryThen then) override;
    bool PreparingLargeStory() const override;
    void AfterLargeStorySteps(std::function<void()> call) override;
    // Audio import into the source's carts (SourceCarts).
    qint32 ProcessAudio(const QString &FileName, const QString &DisplayName, const bool &LinkToStory,
                        const qint32 &StoryReference) override
    {
        return m_runner.m_carts.ProcessAudio(FileName, DisplayName, LinkToStory, StoryReference);
    }
    QString DownloadTempFolder() const override { return m_runner.DownloadTempFolder(); }
    void AddRecentItem(enNewsItemType ItemType, qint32 Reference, const QDateTime &Captured, const QString &Title,
                       const QString &AudioText, const QString &CategoryText) override
    {
        m_runner.AddRecentItem(ItemType, Reference, Captured, Title, AudioText, CategoryText);
    }
    void AddRecentStory(const cNewsStory *story) override;
    StoryFile ReadStoryFile(const QString &path) override;
    void StampChecks(bool audioToo) override { m_runner.m_polling.StampChecks(audioToo); }
    void SetTextCaption(const QString &text) override { m_runner.m_status.SetTextCaption(text); }
    cStepScheduler &Steps() override { return m_runner.m_steps; }
    bool Closed() const override { return m_runner.m_closed; }

    // iWireSourceContext
    bool Unregistered() const override { return m_runner.m_registrationFailed; }
    bool RegisterSource() override;
    QString LampText() const override { return m_runner.m_status.LampText(); }
    bool SourceInError() const override { return m_runner.m_sourceError; }

    // iDownloadChecks
    void IndexDownloaded(const QString &indexFile) override { m_runner.m_index.IndexDownloaded(indexFile); }
    qint64 FtpStoryScans() const override { return m_runner.m_folders.FtpStoryScans(); }
    // Deletes a remote file from the FTP server of the configuration that names it (SourceFolderChecks).
    void DeleteFTPSourceFile(const QString &FileName) override { m_runner.m_folders.DeleteFTPSourceFile(FileName); }

    // True once after the news database refused one of the source's stories as busy with a large save.
    bool TakeBusyRefusal() { return std::exchange(m_refusedBusy, false); }
    // A large story's text steps end early; their hand-back then finds the source's steps stopped.
    void StopLargeStory() { m_largeStory.Stop(); }

private:
    // Notes a refusal as busy; the outcome is handed on as it is.
    StoryOutcome noteBusyRefusal(StoryOutcome outcome);
    // Why no story can be processed now: no settings, no news database, or a large story of the source's
    // being prepared, which none may overtake. Nothing when one can.
    std::optional<StoryOutcome> refusalNow();
    // The story pipeline on the source's settings and news database as they are now; both must be there.
    cStoryProcessor processor();

    cSourceRunner &m_runner;
    bool m_refusedBusy = false;
    // A large story's text steps (cSourceRunner_Stories.cpp). Its hand-backs run only from the event loop,
    // so none reaches the runner's parts as they go.
    LargeStoryJob m_largeStory;
};
