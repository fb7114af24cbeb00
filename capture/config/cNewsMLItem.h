#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// One news item read from a NewsML document: the texts and numbers of one story, its creation date, its
// audio and image references and whether the document carried the custom element block of our own tools.
// The NewsML reader creates and fills it; the capture sources build a story from it.
class cNewsMLItem
{
public:
    cNewsMLItem();

    QString Title;
    QString Author;
    QDateTime CreateDate;   // the zero date (30 Dec 1899 00:00) until a reader sets it
    QString XMLDate;
    QString ExternalRef;
    qint16 Priority = 0;
    QString OutWords;
    QString Category;
    QString Body;
    QString Guid;
    QString SourceReference;
    QString StoryType;
    QString HasHighlightWords;
    qint16 Flags = 0;
    QString Hyperlink;
    QString BodyShort;
    QString WebTitle;
    QString WebSubTitle;
    QString WebBody;
    QString WebBodyShort;
    QString DABBody;
    QString OutCue;
    QString Cut;
    QString OriginalAudioFile;
    QString ExternalReference;
    QString Notes;
    QString StartDate;
    QString EndDate;
    QString KillDate;
    bool HasQuensorCustomFields = false;
    QString confirmURL;
    qint32 AudioFileCount = 0;
    qint32 ImageFileCount = 0;
    QString BasePath;
    // The version of the item at its agency (G2: the newsItem's version; NewsML 1.x: its RevisionId); ""
    // when the document gives none.
    QString itemVersion;
    // The status word when the agency cancelled or withheld the item ("canceled", "cancelled",
    // "withheld"): such an item is no story to file. "" for an item to use.
    QString WithdrawnStatus;

    // What tells this item from every other at its agency, the same whatever file it came in: its id
    // (ExternalRef) and version, as "id#version" (the id alone without a version); "" without an id.
    QString filingKey() const;

    // Append a reference with one leading "./", "/" or "file:///" removed (matched without regard to
    // case). The reference keeps its own letter case, so that it still names the file on a
    // case-sensitive file system; callers compare extensions without regard to case. A blank href adds
    // nothing. A reference already in the list is added again.
    void AddAudioFile(const QString &href);
    void AddImageFile(const QString &href);

    // The reference at 1-based Index; "" for 0, a negative index or one past the end.
    QString AudioFile(qint32 Index) const;
    QString ImageFile(qint32 Index) const;

private:
    QStringList m_audioFiles;
    QStringList m_imageFiles;
};
