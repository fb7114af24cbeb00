#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Copies the tags (title, artist, album, ...) of one audio file into another as the container's
// metadata. Writing rewrites the destination's container around its unchanged audio, through a
// temporary file beside it that replaces the destination only when it is complete.
class AudioTagCopier
{
public:
    // False (nothing read) when the file cannot be opened.
    bool ReadTags(const QString &file);
    // Writes the tags read last into file; false (file unchanged) when that fails.
    bool WriteTags(const QString &file);
    // The tags read last, in the order the file holds them.
    QList<QPair<QString, QString>> Tags() const { return m_tags; }
    QString LastError() const { return m_lastError; }

private:
    QList<QPair<QString, QString>> m_tags;
    QString m_lastError;
};
