#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// What a source shows of itself: its lamp (a colour and a text), its status bar and the captions that say
// where its text and its audio come from. It shows nothing: a window binds to its signals.
class SourceStatus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The lamp: its colour (iStoryHost::StatusLED) and its text, which for a yellow notice says that it
    // can be clicked away.
    void SetLamp(qint32 led, const QString &text);
    qint32 Lamp() const { return m_lamp; }
    QString LampText() const { return m_lampText; }
    void SetStatusBarText(const QString &text);
    QString StatusBarText() const { return m_statusBarText; }
    void SetTextCaption(const QString &text);
    QString TextCaption() const { return m_textCaption; }
    void SetAudioCaption(const QString &text);
    QString AudioCaption() const { return m_audioCaption; }

signals:
    // The lamp: its colour and its text as shown.
    void lampChanged(qint32 led, const QString &text);
    void statusBarTextChanged(const QString &text);
    void textCaptionChanged(const QString &text);
    void audioCaptionChanged(const QString &text);

private:
    qint32 m_lamp = -1;
    QString m_lampText;
    QString m_statusBarText;
    QString m_textCaption;
    QString m_audioCaption;
};
