#pragma once

// The bytes of files a source meets beside its stories: a small picture of one colour encoded in memory
// ("JPG", "PNG"), a photo attached to a mail or left in a story folder; a story in UTF-16 with its mark.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace capturetest {

inline QByteArray pictureBytes(const char *format, const QSize &size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray utf16Text(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

} // namespace capturetest
