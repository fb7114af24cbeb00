/*
 * Answers a source part's questions from public fields the test sets beforehand, and keeps what
 * the part reports in others for the test to read. Configuration, slot file, Temp folder and
 * refusal text go in; log lines, lamp, processed texts, imported audio and recent titles come out,
 * the lists in call order. The processing flag and the status bar text work both ways: a part
 * reads back what it last set. There is no database, and the program never reports itself closing.
 */
#pragma once

// A source as one of its parts sees it, without a runner, window or news database: a configuration, a
// slot file and a Temp folder of the test's own, and what the part told the source, kept for the test.

#include "capture/config/cSourceConfig.h"
#include "capture/sources/iSourceContext.h"
#include "common/cStepScheduler.h"
#include "newsmodel/cNewsStory.h"

#include <QDateTime>
#include <QStringList>

class FakeSourceContext : public iSourceContext
{
public:
    qint16 SourceNumber() const override { return 1; }
    qint32 audioStartCart() const override { return 0; }
    qint32 audioEndCart() const override { return 0; }
    void SetProcessing(bool processing) override { processingNow = processing; }
    bool bProcessing() const override { return processingNow; }
    void WriteSourceLog(const QString &text, qint32, qint32) override { log << text; }
    void SetDisplayStatus(qint32 led, const QString &text) override
    {
        lamp = led;
        lampText = text;
    }
    void ShowStory(const QString &) override {}
    void ReportCorruptedStory(const cSourceConfig &, const cNewsStory &) override {}
    qint32 ReplyHandle() const override { return 0; }

    // Clearing configured makes this null, which lets a test run a part whose source has no
    // configuration.
    cSourceConfig *SourceConfig() const override { return configured ? &config : nullptr; }
    QString SlotFile() const override { return slotFile; }
    cNewsDB *NewsDatabase() const override { return nullptr; }
    bool ProgramClosing() const override { return false; }
    void SetStatusBarText(const QString &text) override { statusBar = text; }
    QString StatusBarText() const override { return statusBar; }
    // The pipeline files nothing here: every text makes no story, for the refusal the test set.
    StoryOutcome ProcessStory(std::shared_ptr<cNewsStory> &, const QString &capturedText, const QString &,
                              const QString &) override
    {
        // The text is noted before the refusal goes back, and the story pointer is left as the
        // caller passed it.
        processed << capturedText;
        return StoryOutcome::noStory(refusal);
    }
    qint32 ProcessAudio(const QString &FileName, const QString &, const bool &, const qint32 &) override
    {
        audioImported << FileName;
        return 0;
    }
    StoryFile ReadStoryFile(const QString &path) override { return readStoryFile(path); }
    QString DownloadTempFolder() const override { return tempFolder; }
    void AddRecentItem(enNewsItemType, qint32, const QDateTime &, const QString &Title, const QString &,
                       const QString &) override
    {
        recent << Title;
    }
    // The title is read through the pointer at once, so story must not be null. It joins the same
    // list as AddRecentItem's titles.
    void AddRecentStory(const cNewsStory *story) override { recent << story->Title(); }
    void StampChecks(bool audioToo) override { stamps << audioToo; }
    void SetTextCaption(const QString &text) override { caption = text; }
    cStepScheduler &Steps() override { return steps; }
    bool Closed() const override { return false; }

    // Mutable because the const SourceConfig() hands out a pointer through which the part may
    // change it.
    mutable cSourceConfig config;
    bool configured = true;
    QString slotFile;
    QString tempFolder;
    QString refusal;
    bool processingNow = false;
    QStringList log;
    // Stays -1 until the first SetDisplayStatus.
    qint32 lamp = -1;
    QString lampText;
    QString statusBar;
    QStringList processed;
    QStringList audioImported;
    QStringList recent;
    // One entry per StampChecks call, true where the audio was stamped too.
    QList<bool> stamps;
    QString caption;
    cStepScheduler steps;
};
