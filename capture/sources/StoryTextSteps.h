#pragma once

#include "capture/config/cSourceConfig.h"
#include "capture/sources/StoryLogWriter.h"
#include "platform/font/FontStyle.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class cNewsStory;

// The text steps of a story's run (the debug copy of the captured text, the clean-up, the classification)
// on plain values: a large story's steps run on a job of their own, and there they touch nothing that the
// source, its settings or its story object share with the window thread. The log lines wait in log and are
// written on the window thread afterwards, so the source's log reads as if the steps ran there.
class StoryTextSteps
{
public:
    struct LogLine
    {
        QString text;
        qint32 level = 0;
        qint32 indent = 0;
    };

    // The fields of story that the steps read and set, and copies of the settings they read.
    StoryTextSteps(const cNewsStory &story, const cSourceConfig &config, const FontStyle *bodyFont);

    // debugCopy: the file the captured text is written to before the steps ("" for none).
    void SetDebugCopy(const QString &debugCopy, const QString &capturedText);
    // The debug copy's bytes (the captured text as ANSI) into its file.
    static void WriteDebugCopy(const QString &debugCopy, const QString &capturedText);
    // On any thread. stopping is asked between the steps: once it says so, the rest is left undone (and
    // the values are not to be applied).
    void Run(const std::function<bool()> &stopping = {});
    // The clean-up, then the classification, of story in place, on the thread that owns it.
    static void RunOn(cNewsStory &story, cSourceConfig &config, const FontStyle *bodyFont, const StoryLogWriter &log);
    // The steps' fields back into story.
    void ApplyTo(cNewsStory &story) const;

    const QList<LogLine> &Log() const { return m_log; }

private:
    cSourceConfig m_config;
    std::optional<FontStyle> m_bodyFont;
    QString m_debugCopy;
    QString m_capturedText;
    QString m_body;
    QString m_title;
    QString m_author;
    QString m_cut;
    qint16 m_category = 0;
    qint16 m_priority = 0;
    QList<LogLine> m_log;
};
