#include "FileText.h"

#include "AnsiText.h"

#include <QStringDecoder>

namespace platform {

namespace {

bool startsWith(const QByteArray &bytes, const char *mark, qsizetype length)
{
    return bytes.size() >= length && QByteArrayView(bytes).first(length) == QByteArrayView(mark, length);
}

bool holdsNonAscii(const QByteArray &bytes)
{
    for (char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return true;
    }
    return false;
}

QString decoded(QStringDecoder::Encoding encoding, QByteArrayView bytes, bool *failed = nullptr)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (failed)
        *failed = decoder.hasError();
    return text;
}

} // namespace

QString fromFileText(const QByteArray &bytes)
{
    if (startsWith(bytes, "\xEF\xBB\xBF", 3))
        return decoded(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(3));
    if (startsWith(bytes, "\xFF\xFE", 2))
        return decoded(QStringDecoder::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (startsWith(bytes, "\xFE\xFF", 2))
        return decoded(QStringDecoder::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (holdsNonAscii(bytes)) {
        bool failed = false;
        QString text = decoded(QStringDecoder::Utf8, bytes, &failed);
        if (!failed)
            return text;
    }
    return fromAnsi(bytes);
}

} // namespace platform
