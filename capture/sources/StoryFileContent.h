#pragma once

#include <QByteArray>
#include <QString>

// Whether the bytes of a story file are text at all. A story folder without a file-name filter also
// lists the audio, pictures and archives that lie beside the stories; filed as stories they would make
// binary titles and bodies. A file is not text when it begins with a known audio or binary signature,
// or holds a NUL byte in its first kStoryFileLook bytes; a byte-order mark always makes it text (UTF-16
// is full of NUL bytes).
constexpr qsizetype kStoryFileLook = 4096;

// What the file is when it is not text ("MP3 audio", "binary data"); "" for text.
QString notTextKind(const QByteArray &bytes);

// A story file as read (a folder's or a download's): its text, or what kind of file it is when it is not
// text. read is False when it could not be opened.
struct StoryFile
{
    bool read = false;
    QString notText;
    QString text;
};
StoryFile readStoryFile(const QString &path);
