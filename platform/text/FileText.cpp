/*
 * Decodes a file's bytes by the surest evidence first: a byte-order mark, then plain ASCII, then
 * valid UTF-8, with Windows-1252 last because it accepts every byte. The order carries the result,
 * since a later test would misread what an earlier one settles.
 */
#include "FileText.h"

#include "AnsiText.h"

#include <QStringDecoder>

#include <cstring>

namespace platform {

namespace {

bool startsWith(const QByteArray &bytes, const char *mark, qsizetype length)
{
    return bytes.size() >= length && QByteArrayView(bytes).first(length) == QByteArrayView(mark, length);
}

bool holdsNonAscii(const QByteArray &bytes)
{
    // Eight bytes at a time: a story file may run to many megabytes.
    const char *c = bytes.constData();
    const char *const end = c + bytes.size();
    for (; end - c >= 8; c += 8) {
        quint64 word;
        // Copied rather than read through a cast pointer, as the address need not be aligned for a
        // 64-bit read.
        std::memcpy(&word, c, sizeof word);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; c < end; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80)
            return true;
    }
    return false;
}

QString decoded(QStringDecoder::Encoding encoding, QByteArrayView bytes, bool *failed = nullptr)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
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
    if (!holdsNonAscii(bytes))
        return QString::fromLatin1(bytes);   // the code page's own text for ASCII, at the library's speed
    // A lone byte E9 at the end opens a UTF-8 sequence that never completes, so decoding fails and
    // the Windows-1252 reading gives "é".
    bool failed = false;
    QString text = decoded(QStringDecoder::Utf8, bytes, &failed);
    return failed ? fromAnsi(bytes) : text;
}

} // namespace platform
