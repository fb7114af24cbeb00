#pragma once

#include <QString>
#include <QtGlobal>

// The audio format helpers of the multimedia module.

// Writes an empty RIFF WAVE file whose "fmt " chunk holds the format suggested for the tag, channel count
// and sample rate (PCM or IMA ADPCM); the "data" chunk is empty. False, with an "Exit CreateAudioFile"
// log line, for an empty name, a zero rate or channel count, a tag without a codec, or a file that could
// not be written. The file is written whole or not at all.
bool CreateAudioFile(const QString &FileName, qint32 SampleRate, qint16 Channels, qint16 FormatTag);

// The file extension, without a dot, of an audio format type: 2 "wav", 4 "mp3", 8 "ogg", 16 "wma",
// 32 "mp2"; "" for any other value.
QString GetAudioFileExtension(qint32 FormatType);

// True when the file's extension is one of the MPEG-4 and 3GP family ("3g2", "3gp", "3gp2", "3gpp",
// "aac", "adts", "m4a", "m4v", "mp4", "sami", "smi"), compared in lower case: such files are converted
// into a temporary WAVE file before they are copied.
bool IsMediaFoundationFile(const QString &FileName);
