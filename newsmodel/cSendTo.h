#pragma once

#include <QString>

#include "newsmodel/NewsEnums.h"

class iNewsItem;

// One send-to location: an export target for news items of one kind, the kind of file it produces, its
// folder and the template from which each exported file's name is made. The first eight members are
// plain stored values. Copying or converting the item itself is the host's business.
class cSendTo
{
public:
    cSendTo();

    QString Description() const { return m_description; }
    void SetDescription(const QString &Description) { m_description = Description; }
    enNewsItemType ItemType() const { return m_itemType; }
    void SetItemType(enNewsItemType ItemType) { m_itemType = ItemType; }
    enSendToFileType FileType() const { return m_fileType; }
    void SetFileType(enSendToFileType FileType) { m_fileType = FileType; }
    // The audio format of audio files, in the text form of AudioFormatClass.
    QString FormatString() const { return m_formatString; }
    void SetFormatString(const QString &FormatString) { m_formatString = FormatString; }
    // The target folder; the system's temporary folder for a new location.
    QString Filepath() const { return m_filepath; }
    void SetFilepath(const QString &Filepath) { m_filepath = Filepath; }
    QString FilenamePrefix() const { return m_filenamePrefix; }
    void SetFilenamePrefix(const QString &FilenamePrefix) { m_filenamePrefix = FilenamePrefix; }
    // The file-name template: "<CARTNUMBER>" and "<HDREFERENCE>" (audio only), "<REFERENCE>",
    // "<ITEMTITLE>" and "<TITLE>", matched as written (upper case).
    QString FilenameFormat() const { return m_filenameFormat; }
    void SetFilenameFormat(const QString &FilenameFormat) { m_filenameFormat = FilenameFormat; }
    QString FilenameSuffix() const { return m_filenameSuffix; }
    void SetFilenameSuffix(const QString &FilenameSuffix) { m_filenameSuffix = FilenameSuffix; }
    // "Story", "Audio", "Bulletin" or "?".
    QString ItemTypeDescription() const;
    // "Audio File", "Transport File", "Custom CMS" or "?", by item type and file type.
    QString FileTypeDescription() const;
    // Prefix, expanded template and suffix, with the extension of the file type: the format's for an
    // audio file, "zip" for other audio files, none for stories and bulletins. "" for no item or an
    // item of another kind. The folder is not part of it: the caller joins Filepath and the name.
    QString GetFilename(iNewsItem *NewsItem) const;
    // The template expanded for an item; "" for no item or an item of another kind. The item's title
    // goes in as a bare name part: it never brings a folder separator, ".." or a control character.
    QString GetFilenamePart(iNewsItem *NewsItem) const;
    qint32 Reference() const { return m_reference; }
    // For the news database object only, when it reads or saves the location.
    void SetReference(qint32 Reference) { m_reference = Reference; }

private:
    QString m_description;
    enNewsItemType m_itemType = nitAudio;
    enSendToFileType m_fileType = sftAudioTransportFile;
    QString m_formatString;
    QString m_filepath;
    QString m_filenamePrefix;
    QString m_filenameFormat;
    QString m_filenameSuffix;
    qint32 m_reference = 0;
};
