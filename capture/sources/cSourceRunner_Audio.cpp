// A source's audio import: each call lends the source's cart range, write position, slot file,
// configuration, log and audio status line to one SourceAudioImport.
#include "capture/sources/cSourceRunner.h"

#include "capture/frame/Vuver45_Common.h"
#include "capture/sources/SourceAudioImport.h"

// Each caller uses the returned import within one statement. It must not be kept: it holds
// pointers into this runner, and its callbacks capture this.
SourceAudioImport cSourceRunner::audioImport()
{
    SourceAudioImport::Source source;
    source.audioStartCart = m_audioStartCart;
    source.audioEndCart = m_audioEndCart;
    source.AudioClearCartCount = AudioClearCartCount;
    // Lent by pointer, so the write position outlives the import and the next one goes on from it.
    source.LastRecordedCart = &LastRecordedCart;
    source.INIFile = INIFile;
    // The runner stays the owner; new settings replace this object, which would leave a kept
    // import with a dangling pointer.
    source.clsSourceConfig = clsSourceConfig.get();
    source.WriteSourceLog = [this](const QString &text, qint32 level, qint32 indent) {
        WriteSourceLog(text, level, indent);
    };
    source.SetAudioStatus = [this](const QString &text) { emit audioStatusChanged(text); };
    return SourceAudioImport(std::move(source), Tool().PlayoutAudio, newsDatabase());
}

qint32 cSourceRunner::ProcessAudio(const QString &FileName, const QString &DisplayName, const bool &LinkToStory,
                                   const qint32 &StoryReference)
{
    return audioImport().ProcessAudio(FileName, DisplayName, LinkToStory, StoryReference);
}

qint32 cSourceRunner::Audio_GetNextRecordCartNumber()
{
    return audioImport().Audio_GetNextRecordCartNumber();
}

void cSourceRunner::Audio_AutoErase(qint32 FromCartNumber, qint32 NumberCartsToClear)
{
    audioImport().Audio_AutoErase(FromCartNumber, NumberCartsToClear);
}

void cSourceRunner::Audio_UpdateLastRecordedCart(qint32 CartNumber)
{
    // The import made here is gone after the call; the new position lasts only through the pointer
    // to LastRecordedCart.
    audioImport().Audio_UpdateLastRecordedCart(CartNumber);
}
