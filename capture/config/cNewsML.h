#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "common/TimeStamp.h"

class cNewsMLItem;
namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

// Reads one NewsML document, from a file or from XML text, into NewsML items: NewsML 1.x (document
// element "NewsML", one item) and NewsML G2 ("newsMessage" or "newsItem", one item per news item; a
// package loads the items it refers to). Items are only ever appended, so a second load adds its items
// after those of the first. Nothing throws out of it; every failure is a false result and a log line.
//
// The parser never expands the entities of a DOCTYPE and never loads anything outside the file it is
// given: a reference "&name;" of a DOCTYPE entity stays in the text as it was written.
class cNewsML
{
public:
    cNewsML();
    ~cNewsML();
    cNewsML(const cNewsML &) = delete;
    cNewsML &operator=(const cNewsML &) = delete;

    // The path of the last file that LoadFromFile loaded.
    QString XMLFilePath;
    qint32 NewsItemCount = 0;

    // How many characters of text the reading of one document may gather (bodies built of the markup of
    // nested paragraphs grow with the square of the nesting); a document that grows past it is a failure.
    // From the machine-wide setting "NewsMLTextLimitMB" under the capture program's key, in millions of
    // characters (MB of mostly ASCII text); default 50.
    qint64 textLimit;

    // Parses the text as an XML document and reads it. A text that is not well-formed XML is a failure
    // that adds nothing, with the parser's reason in the log.
    bool LoadFromXML(const QString &sXML);
    // Loads the file as an XML document and reads it; only a regular file is opened (never a FIFO, a
    // device or a folder, which could block the capture for ever). A G2 package reads the items it refers to, each
    // only from the package's own folder (or below), never twice at once (a package that refers to
    // itself), and never from an address or an absolute path; the package reading itself is false.
    bool LoadFromFile(const QString &XMLFile);
    // The item itself (shared, not a copy) at 1-based Index, or null.
    std::shared_ptr<cNewsMLItem> newsItem(qint32 Index) const;

    // An ISO 8601 date and time, with or without separators and with any UTC offset ("Z", "+01",
    // "+0100", "+01:00"), as a local date-time record; the time of day alone is today's; a date alone
    // ("2024-03-05", "20240305") is that date at midnight. Never fails: unusable parts give day 0 (or
    // today), 0 seconds or no offset.
    static TimeStamp ParseXMLDate(const QString &text);

    // The elements of one G2 news item that its fields come from, and the attributes of its media; public
    // only so that the walk's helpers can fill them.
    struct G2ItemNodes;
    struct G2RemoteContent;

private:
    bool prvLoad();
    bool prvLoadNewsMLv1();
    bool prvLoadNewsMLG2();
    void AddNewsItem(const std::shared_ptr<cNewsMLItem> &item);
    // The media of an item among its remoteContent elements (found with its other fields in one walk).
    bool ExtractImagesNewsMLG2(const pugi::xml_node &newsItem, cNewsMLItem *item,
                               const std::vector<G2RemoteContent> &remoteContents);
    bool ExtractAudioNewsMLG2(const pugi::xml_node &newsItem, cNewsMLItem *item,
                              const std::vector<G2RemoteContent> &remoteContents);
    static QString QCodeValue(const QString &text);

    struct G2DocumentValues;
    void readG2Document(G2DocumentValues &values);
    void readG2Item(const pugi::xml_node &newsItem, const G2ItemNodes &nodes, const G2DocumentValues &document,
                    cNewsMLItem &item);
    void readG2Body(const G2ItemNodes &nodes, cNewsMLItem &item);
    void appendBodyBlocks(const pugi::xml_node &body, std::initializer_list<std::string_view> skipped,
                          cNewsMLItem &item);
    void readCustomBlock(const pugi::xml_node &block, cNewsMLItem &item);
    // Counts text gathered from the document against textLimit; a ReadFailure past it.
    void chargeText(qsizetype characters);
    void readPackage(const G2DocumentValues &values);
    bool parseDocument(const QByteArray &bytes, bool fromText, QString &failure);

    std::vector<std::shared_ptr<cNewsMLItem>> m_items;
    std::unique_ptr<pugi::xml_document> m_document;
    // The folder of the file being read ("" for text), where its package references may point.
    QString m_documentFolder;
    // Canonical paths of the files whose reading is under way, outermost first: a package reference to
    // one of them is a loop.
    QStringList m_filesBeingRead;
    // Package references that one outermost load may still follow, so that packages that refer to each
    // other over and over cannot multiply the work without end.
    int m_referencesLeft = 0;
    // What the document being read may still gather (see textLimit).
    qint64 m_textLeft = 0;
};
