/*
 * Gives an audio source its starting import format, passes the folder check on to the include and
 * exclude lists, and leaves the record of captured files to a list object.
 */
#include "capture/config/cSourceAudio.h"

#include "capture/config/FolderFilter.h"

cSourceAudio::cSourceAudio()
    : m_audioFormat(NewAudioFormat())
{
}

::AudioFormatClass cSourceAudio::NewAudioFormat()
{
    ::AudioFormatClass format;
    format.SetFormatType(2);
    format.SetWaveFormatTag(1);
    format.SetSampleRate(44100);
    format.SetBitsPerSample(16);
    return format;
}

bool cSourceAudio::AddAudioToProcessedList(const QString &Reference)
{
    return m_processedAudio.Add(Reference);
}

bool cSourceAudio::AlreadyProcessedAudio(const QString &Reference) const
{
    // This lookup also marks the item as present at its source, which decides what a later trim
    // may drop; a second lookup of a key starts a new listing.
    return m_processedAudio.Contains(Reference);
}

void cSourceAudio::ClearProcessedAudio()
{
    m_processedAudio.Clear();
}

QString cSourceAudio::ProcessedAudioListFileName() const
{
    return m_processedAudio.FileName();
}

bool cSourceAudio::CanScanFolder(const QString &TestPath) const
{
    return FolderPassesLists(TestPath, ScanPathIncludeFolders, ScanPathExcludeFolders);
}

bool cSourceAudio::LoadProcessedAudioList(const QString &fileName)
{
    return m_processedAudio.Load(fileName);
}
