#pragma once

#include <QDateTime>
#include <QString>

#include "newsmodel/NewsEnums.h"

// Builds an RSS 1.0 feed (an RDF Site Summary document) in memory: a channel header, any number of items
// and the footer that lists the items in the channel; then writes it to a file. The caller supplies every
// text. Each step either succeeds whole or leaves the document, the item list and Status as they were
// before the call: a failed step never leaves half an element behind.
//
// The file is ISO-8859-1, as its declaration says; a character outside that set is written as a numeric
// character reference (&#8364;), so nothing is lost. Dates use English day and month names whatever the
// locale. Characters that XML 1.0 cannot hold at all (control characters other than tab, CR and LF) are
// left out of the texts.
class cRSSWriter
{
public:
    cRSSWriter();

    // The channel: Title, Description and SiteURL are required; the others are optional. AuthorsNames and
    // AuthorsEmails are lists separated by "|", position by position.
    QString Title() const { return m_title; }
    void SetTitle(const QString &Title) { m_title = Title; }
    QString Description() const { return m_description; }
    void SetDescription(const QString &Description) { m_description = Description; }
    QString Copyright() const { return m_copyright; }
    void SetCopyright(const QString &Copyright) { m_copyright = Copyright; }
    QString SiteURL() const { return m_siteURL; }
    void SetSiteURL(const QString &SiteURL) { m_siteURL = SiteURL; }
    QString ImageURL() const { return m_imageURL; }
    void SetImageURL(const QString &ImageURL) { m_imageURL = ImageURL; }
    QString AuthorsNames() const { return m_authorsNames; }
    void SetAuthorsNames(const QString &AuthorsNames) { m_authorsNames = AuthorsNames; }
    QString AuthorsEmails() const { return m_authorsEmails; }
    void SetAuthorsEmails(const QString &AuthorsEmails) { m_authorsEmails = AuthorsEmails; }
    QString FurtherReading() const { return m_furtherReading; }
    void SetFurtherReading(const QString &FurtherReading) { m_furtherReading = FurtherReading; }

    // Starts the document anew with the channel (its lastBuildDate is now, in GMT). False when Title,
    // Description or SiteURL is empty, or when the channel's author lists differ in length.
    bool CreateHeader();
    // Adds one item. dtGMTDate's clock readings are written as GMT, as "dc:date"; a Null date or one not
    // later than the zero date writes none. sCategory is accepted and not written. False when sTitle,
    // sDescr or sURL is empty, or when the author lists differ in length.
    bool AddItem(const QString &sTitle, const QString &sDescr, const QString &sURL, const QDateTime &dtGMTDate,
                 const QString &sCategory, const QString &sKeywords, const QString &sAuthorNames,
                 const QString &sAuthorEmails);
    // Completes the document: the item list goes into the channel's "items". False when the document has
    // no "items" (no header).
    bool AppendFooter();
    // Creates or replaces the file with the document and a line break. False for an empty name or any file
    // error; the file is replaced only once it is written whole. The document is not changed.
    bool WriteToFile(const QString &sFileName) const;

    QString RSSXML() const { return m_xml; }
    enRSSWriteStatus Status() const { return m_status; }
    // Discards the document and the item list; Status becomes rwsEmpty.
    void ClearRSS();

    // The namespaces bound to the "fr" (further reading) and "pa" (keywords) prefixes.
    static QString FurtherReadingNamespace();
    static QString KeywordsNamespace();

private:
    QString m_title;
    QString m_description;
    QString m_copyright;
    QString m_siteURL;
    QString m_imageURL;
    QString m_authorsNames;
    QString m_authorsEmails;
    QString m_furtherReading;

    QString m_xml;
    QString m_itemList;
    enRSSWriteStatus m_status = rwsEmpty;
};
