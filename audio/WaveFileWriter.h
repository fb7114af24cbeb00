#pragma once

#include "audio/WaveFormatEx.h"

#include <QFile>
#include <QString>

#include <memory>

// Our RIFF WAVE writer: "RIFF" size "WAVE", the "fmt " chunk as given (padded to an even length), a
// "fact" chunk with the frame count for a compressed format, then "data". Sizes are filled in on Close.
// It writes PCM of 8, 16, 24 or 32 bits and IMA ADPCM (tag 17, with the block size and samples per block
// of the format chunk). A file that is not closed successfully is deleted.
class WaveFileWriter
{
public:
    WaveFileWriter();
    ~WaveFileWriter();   // deletes the file when it was not closed
    WaveFileWriter(const WaveFileWriter &) = delete;
    WaveFileWriter &operator=(const WaveFileWriter &) = delete;

    // formatChunk: the bytes of the "fmt " chunk (a wave format structure and its extra bytes).
    bool Create(const QString &file, const QByteArray &formatChunk, QString &error);
    bool Write(const qint16 *samples, qint64 frames, QString &error);
    bool Close(QString &error);
    void Abandon();
    bool IsOpen() const;
    qint64 FramesWritten() const { return m_framesWritten; }
    const WaveFormatEx &Format() const { return m_format; }

private:
    bool writeBytes(const QByteArray &bytes, QString &error);
    bool encodeBlocks(bool flush, QString &error);

    QFile m_file;
    QString m_fileName;
    WaveFormatEx m_format;
    QByteArray m_formatChunk;
    qint64 m_factOffset = -1;
    qint64 m_dataOffset = 0;
    qint64 m_dataBytes = 0;
    qint64 m_framesWritten = 0;
    struct Adpcm;
    std::unique_ptr<Adpcm> m_adpcm;
};
