#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

class iSourceContext;

// A source's carts: the range its audio is captured into, the sound card that records into it and the
// write position, all kept in the slot file. Each import lends them to one SourceAudioImport.
class SourceCarts : public QObject
{
    Q_OBJECT
public:
    explicit SourceCarts(iSourceContext &source, QObject *parent = nullptr);

    // The slot's sound card and cart keys; a cart key that is absent (or -1) takes its default, which is
    // written back at once.
    void ReadSlotCarts();
    void SaveSlotCarts() const;
    // Erases the carts of the range that a recording cut off left half made (empty, "The next cut from").
    void ClearHalfRecordedCarts();
    // A captured audio file into the next cart (SourceAudioImport): the cart, 0 when none was filled.
    qint32 ProcessAudio(const QString &FileName, const QString &DisplayName, bool LinkToStory, qint32 StoryReference);

    qint16 SoundCard() const { return m_soundCard; }
    qint32 StartCart() const { return m_startCart; }
    qint32 EndCart() const { return m_endCart; }
    // How many carts ahead of the write position each import erases.
    qint32 ClearCount() const { return m_clearCount; }
    const qint32 &LastRecordedCart() const { return m_lastRecordedCart; }

signals:
    // What the audio import is doing.
    void audioStatusChanged(const QString &text);

private:
    iSourceContext &m_source;
    qint16 m_soundCard = 0;
    qint32 m_startCart = 0;
    qint32 m_endCart = 0;
    qint32 m_clearCount = 0;
    qint32 m_lastRecordedCart = 0;
};
