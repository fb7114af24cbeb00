#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

class SourceFolderChecks;
class SourceIndex;
class SourceMailbox;
class cSourceText;
class iSourceContext;

// A source's polling timers: the story timer checks the index file, story folder or mailbox of the source
// on its interval, the audio timer its audio folder. Each ticks every 2 seconds and works when its check
// interval has passed; the Tags of the two timers form one running marker, so a story check and an audio
// scan of one source never overlap. A folder check (SourceFolderChecks) looks at all its files at once
// and, one settle interval (1 second) later, takes each one whose size and lock stayed the same; the
// running marker stays "1" until its last step. The machine values "PollTickMs" and "FileSettleMs" under
// the capture program's key, read with the settings, set the tick and the settle interval in milliseconds
// (50 to 60000).
class SourcePolling : public QObject
{
    Q_OBJECT
public:
    SourcePolling(iSourceContext &source, SourceIndex &index, SourceFolderChecks &folders, SourceMailbox &mailbox,
                  QObject *parent = nullptr);

    // The tick from the machine value, read with the settings.
    void ReadTick();
    // New settings: both timers stopped, and neither starts again until the settings ask for it.
    void Reset();
    // The configuration was read afresh: its first checks are due at once.
    void ForgetLastChecks();
    // The settings can use the story source (or the audio folder): its timer starts with the source, the
    // sources' first ticks spread by their slot numbers.
    void PlanStoryChecks();
    void PlanAudioScans();
    // Begin: the timers the settings planned start, the others stay stopped.
    void Start();
    // Close: both timers stop.
    void Stop();
    // The check in progress ends between two steps (a close, a removal or new settings), and the running
    // marker with it.
    void StopChecks();
    // A story check at once, or once the one under way is over (it may have passed what was refused).
    void CheckStoriesAgain();
    // The source's text (and with audioToo its audio) came in now: its next checks count from here.
    void StampChecks(bool audioToo);
    // When the last story check and audio scan ended, in seconds since the epoch; 0 for none yet.
    double LastStoryCheck() const { return tLastStoryCheck; }
    double LastAudioCheck() const { return tLastAudioCheck; }
    QTimer &StoryTimer() { return tmrCheckStoryIndex; }
    QTimer &AudioTimer() { return tmrScanAudioFiles; }

    void tmrCheckStoryIndex_Timer();
    void tmrScanAudioFiles_Timer();

signals:
    // What the audio scan is doing ("" once it is over).
    void audioStatusChanged(const QString &text);

private:
    // The story check of the source's type: True when it ended at once; False when it goes on in queued
    // steps or a mail check (which end it) or the program is closing.
    bool startStoryCheck(const cSourceText &text);
    // The story check that waited for a mail check (generation: of the source's steps then) ends with it.
    void mailCheckOver(quint64 generation);
    void finishStoryCheck();
    void finishAudioScan();
    void setRunning(bool running);

    iSourceContext &m_source;
    SourceIndex &m_index;
    SourceFolderChecks &m_folders;
    SourceMailbox &m_mailbox;
    QTimer tmrCheckStoryIndex;
    QTimer tmrScanAudioFiles;
    static constexpr int kDefaultTickMs = 2000;
    int m_tickMs = kDefaultTickMs;
    bool m_storyTimerOn = false;
    bool m_audioTimerOn = false;
    double tLastStoryCheck = 0;
    double tLastAudioCheck = 0;
    bool m_checkAgain = false;   // CheckStoriesAgain came during a story check
};
