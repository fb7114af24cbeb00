#pragma once

#include <QString>
#include <QtGlobal>

// The file converter: turns an audio file of any format that the decoders read (MPEG-4 and 3GP audio,
// AAC, ...) into a 16-bit PCM WAVE file at a requested rate and channel count. A conversion runs in the
// background of the converter; the caller polls its state or waits for its end. A converter is known by
// a handle.
namespace AudioConvertor {

enum enConvertState { csWaiting = 0, csConverting = 1, csFailed = 2, csFinished = 3 };

// A new converter's handle; 0 when none can be made.
qint32 CreateConvertor();
// Starts converting source into destination. sampleRate and channels 0 keep the source's own; only 16
// bits per sample are written. 0 when the conversion has started, otherwise: 1 unknown handle, 2 source
// missing, 3 unsupported sample size, 4 the converter is already busy.
qint32 ConvertFile(qint16 handle, const QString &source, const QString &destination, qint32 flags,
                   qint32 sampleRate, qint32 bitsPerSample, qint16 channels);
// state: 1 converting (progress available), 2 failed, 3 finished, 0 not started yet. Returns 0, or 1 for
// an unknown handle.
qint32 GetState(qint16 handle, qint32 &state);
// Blocks the calling thread (no events are handled meanwhile) until the conversion has finished or failed,
// or timeoutMs have passed; state is then as GetState gives it. A converter not started returns at once.
// Returns 0, or 1 for an unknown handle.
qint32 WaitForEnd(qint16 handle, qint32 timeoutMs, qint32 &state);
// progress: percent done. Returns 0, or 1 for an unknown handle.
qint32 GetProgress(qint16 handle, double &progress);
// Stops a conversion still running (its unfinished file is deleted) and releases the converter.
qint32 CloseConvertor(qint16 handle);

} // namespace AudioConvertor
