/*
 * Keeps the latest lamp, status bar and caption values and announces them. Each setter stores
 * before it emits, so a slot that reads the getter sees the new value; setting the same value
 * again emits again.
 */
#include "capture/sources/SourceStatus.h"

#include "capture/sources/iStoryHost.h"

void SourceStatus::SetLamp(qint32 led, const QString &text)
{
    m_lamp = led;
    // The hint becomes part of the stored text, so LampText and the signal agree.
    m_lampText = led == iStoryHost::ledYellow ? text + QStringLiteral(" (click to clear)") : text;
    emit lampChanged(led, m_lampText);
}

void SourceStatus::SetStatusBarText(const QString &text)
{
    m_statusBarText = text;
    emit statusBarTextChanged(text);
}

void SourceStatus::SetTextCaption(const QString &text)
{
    m_textCaption = text;
    emit textCaptionChanged(text);
}

void SourceStatus::SetAudioCaption(const QString &text)
{
    m_audioCaption = text;
    emit audioCaptionChanged(text);
}
