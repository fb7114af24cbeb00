#pragma once

#include <QString>
#include <QtGlobal>

class cNewsStory;
class cSourceConfig;

// What the story pipeline needs of the source it runs for (its runner): its slot number, capture cart
// range, processing flag, log and status lamp, its story display, the program's corrupted-story report and
// the handle to which the web downloader answers.
class iStoryHost
{
public:
    virtual ~iStoryHost() = default;
    // The lamp's colours, as SetDisplayStatus takes them.
    enum StatusLED { ledRed = 0, ledYellow = 1, ledGreen = 2 };
    virtual qint16 SourceNumber() const = 0;
    virtual qint32 audioStartCart() const = 0;
    virtual qint32 audioEndCart() const = 0;
    virtual void SetProcessing(bool processing) = 0;
    // What SetProcessing last set; a step within a step restores it when it ends.
    virtual bool bProcessing() const { return false; }
    virtual void WriteSourceLog(const QString &text, qint32 level, qint32 indent) = 0;
    virtual void SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText) = 0;
    virtual void ShowStory(const QString &html) = 0;
    virtual void ReportCorruptedStory(const cSourceConfig &source, const cNewsStory &story) = 0;
    virtual qint32 ReplyHandle() const = 0;
    // A local file the source asked the web downloader to write from source: only results for such
    // requests are acted on.
    virtual void NoteDownloadRequest(const QString &destination, const QString &source)
    {
        Q_UNUSED(destination);
        Q_UNUSED(source);
    }
};
