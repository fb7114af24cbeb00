#include "capture/sources/StoryFileContent.h"

#include "platform/text/FileText.h"

#include <QFile>

namespace {

// A signature is a prefix, and with some formats a second mark a few bytes on: a story may well begin
// with "FORM" or "RIFF", never with "FORM", a length and "AIFF".
struct Signature
{
    QByteArrayView prefix;
    qsizetype at = 0;
    QByteArrayView mark = {};
    const char *kind = nullptr;
};

const Signature kSignatures[] = {
    {"ID3\x02", 0, {}, "MP3 audio"},
    {"ID3\x03", 0, {}, "MP3 audio"},
    {"ID3\x04", 0, {}, "MP3 audio"},
    {"RIFF", 8, "WAVE", "WAVE audio"},
    {"RIFF", 8, "RMP3", "MP3 audio"},
    {"RIFF", 8, "AVI ", "AVI video"},
    {"RIFF", 8, "WEBP", "WebP picture"},
    {"FORM", 8, "AIFF", "AIFF audio"},
    {"FORM", 8, "AIFC", "AIFF audio"},
    {QByteArrayView("OggS\0", 5), 0, {}, "Ogg audio"},
    {"fLaC", 0, {}, "FLAC audio"},
    {"#!AMR\n", 0, {}, "AMR audio"},
    {"\x30\x26\xB2\x75\x8E\x66\xCF\x11", 0, {}, "Windows Media audio"},
    {"PK\x03\x04", 0, {}, "ZIP archive"},
    {"\x89PNG\r\n", 0, {}, "PNG picture"},
    {"\xFF\xD8\xFF", 0, {}, "JPEG picture"},
    {"GIF87a", 0, {}, "GIF picture"},
    {"GIF89a", 0, {}, "GIF picture"},
    {"%PDF-", 0, {}, "PDF document"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0, {}, "compound document"},
};

bool holds(QByteArrayView bytes, qsizetype at, QByteArrayView part)
{
    return bytes.size() >= at + part.size() && bytes.sliced(at, part.size()) == part;
}

} // namespace

QString notTextKind(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF") || view.startsWith("\xEF\xBB\xBF"))
        return {};
    for (const Signature &signature : kSignatures) {
        if (view.startsWith(signature.prefix) && (signature.mark.isEmpty() || holds(view, signature.at, signature.mark)))
            return QString::fromLatin1(signature.kind);
    }
    // An MPEG audio frame without a tag: eleven set bits of frame sync, then a layer (00 is none).
    if (view.size() >= 2 && quint8(view[0]) == 0xFF && (quint8(view[1]) & 0xE0) == 0xE0 && (quint8(view[1]) & 0x06) != 0)
        return QStringLiteral("MPEG audio");
    if (view.first(qMin(view.size(), kStoryFileLook)).contains('\0'))
        return QStringLiteral("binary data");
    return {};
}

StoryFile readStoryFile(const QString &path)
{
    StoryFile story;
    QFile file(path);
    story.read = file.open(QIODevice::ReadOnly);
    if (!story.read)
        return story;
    // The file's own text goes to the story pipeline (its field rules may need the line ends as they
    // came). A file that is not text (audio or pictures in a folder without a file-name filter) is no story.
    const QByteArray bytes = file.readAll();
    story.notText = notTextKind(bytes);
    if (story.notText.isEmpty())
        story.text = platform::fromFileText(bytes);
    return story;
}
