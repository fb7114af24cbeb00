#pragma once

#include <QList>
#include <QString>
#include <utility>

// The local files a source has asked the web downloader to write. A download result names its
// file itself, so a source that acted on any name a message brings would let another program read,
// import or delete a file of its choosing: a result is acted on only when each file it names is one this
// source asked for, for the remote name it asked for, inside its Temp folder and under this computer's
// "<computer>-" prefix.
//
// A failed download is never answered, so its entry would wait for ever: the book keeps only the newest
// entries (a file asked for again gets a new name anyway).
class DownloadRequestBook
{
public:
    explicit DownloadRequestBook(qsizetype capacity = 5000);

    void Note(const QString &destination, const QString &source);
    // True when destination was asked for source and lies directly in tempFolder under the computer's
    // prefix.
    bool Contains(const QString &destination, const QString &source, const QString &tempFolder) const;
    // The entry is done with: a later message naming it again is refused.
    void Forget(const QString &destination);
    qsizetype Count() const { return m_destinations.size(); }

private:
    qsizetype m_capacity;
    QList<std::pair<QString, QString>> m_destinations;   // destination and source, oldest first
};
