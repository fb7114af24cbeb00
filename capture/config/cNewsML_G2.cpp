// The NewsML G2 half of cNewsML: news items, their media, the custom element block and packages.
#include "capture/config/cNewsML.h"

#include <QDir>
#include <QFileInfo>

#include <pugixml.hpp>

#include "capture/config/NewsMLReading.h"
#include "capture/config/XML.h"
#include "capture/config/XmlPath.h"
#include "capture/config/cNewsMLItem.h"
#include "common/DebugLog.h"

using newsmlreading::matchesPattern;
using newsmlreading::ReadFailure;
using newsmlreading::requiredAttribute;
using xmlpath::selectNodes;
using xmlpath::selectSingleNode;

namespace {

QString lowerAttribute(const pugi::xml_node &node, const char *name)
{
    return requiredAttribute(node, name).toLower();
}

// The attributes of node whose names, lower-cased, are rendition, contenttype, format and href.
struct RemoteContent
{
    bool hasRendition = false;
    QString rendition;
    QString contentType;
    QString format;
    QString href;
};

RemoteContent readRemoteContent(const pugi::xml_node &node)
{
    RemoteContent content;
    for (const pugi::xml_attribute &attribute : node.attributes()) {
        const QString name = QString::fromUtf8(attribute.name()).toLower();
        const QString value = QString::fromUtf8(attribute.value());
        if (name == QLatin1String("rendition")) {
            content.hasRendition = true;
            content.rendition = value;
        } else if (name == QLatin1String("contenttype")) {
            content.contentType = value.toLower();
        } else if (name == QLatin1String("format")) {
            content.format = value.toLower();
        } else if (name == QLatin1String("href")) {
            content.href = value; // kept in its own case: it names a file
        }
    }
    return content;
}

bool matchesAny(const QString &text, std::initializer_list<const char *> patterns)
{
    for (const char *pattern : patterns) {
        if (matchesPattern(text, QLatin1String(pattern)))
            return true;
    }
    return false;
}

// The file that a package's item reference names, or "" with the reason. Only a relative path that
// stays in the package's own folder (or below it, links resolved) is followed: no address, no absolute
// path, no "..". A file that does not exist is handed on, for the load to report.
QString packageReferencePath(const QString &folder, const QString &href, QString &reason)
{
    if (folder.isEmpty()) {
        reason = QStringLiteral("the package was not read from a file");
        return {};
    }
    QString relative = href.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.contains(QLatin1Char(':'))) {
        reason = QStringLiteral("an address or a drive is not followed");
        return {};
    }
    if (relative.startsWith(QLatin1Char('/'))) {
        reason = QStringLiteral("an absolute path is not followed");
        return {};
    }
    if (relative.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        reason = QStringLiteral("a path with \"..\" is not followed");
        return {};
    }
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && !canonical.startsWith(canonicalFolder + QLatin1Char('/'))) {
        reason = QStringLiteral("it leads out of the package's folder");
        return {};
    }
    return path;
}

} // namespace

QString cNewsML::QCodeValue(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : text.mid(colon + 1);
}

// What a G2 document holds once for all its items: found once, so that reading a document of many
// items costs no more per item than reading one.
struct cNewsML::G2DocumentValues
{
    pugi::xml_node headerPriority;
    pugi::xml_node customBlock;
    pugi::xml_node outWords;
};

namespace {

const char *const kOutWordsPath = ".//NewsComponent/DescriptiveMetadata/Property[@FormalName='Out Words']";
const char *const kOutWordsDocumentPath =
    "//NewsComponent/DescriptiveMetadata/Property[@FormalName='Out Words'][not(ancestor::newsItem)]";

} // namespace

bool cNewsML::prvLoadNewsMLG2()
{
    WriteDebugLog(QStringLiteral("Start prvLoadNewsMLG2"), 5, qnIndent);
    try {
        const pugi::xml_node document = *m_document;
        const std::vector<pugi::xml_node> newsItems = selectNodes(document, "//newsItem");
        if (newsItems.empty()) {
            readPackage();
            WriteDebugLog(QStringLiteral("Finish prvLoadNewsMLG2"), 5, qnOutdent);
            return false;
        }
        WriteDebugLog(QStringLiteral("Found %1 news items").arg(newsItems.size()), 5);
        m_textLeft = textLimit;
        G2DocumentValues values;
        values.headerPriority = selectSingleNode(document, "//header/priority");
        // Blocks that stand outside every news item belong to the whole document.
        values.customBlock = selectSingleNode(document, "//quensorCustom[not(ancestor::newsItem)]");
        values.outWords = selectSingleNode(document, kOutWordsDocumentPath);
        for (const pugi::xml_node &newsItem : newsItems) {
            auto item = std::make_shared<cNewsMLItem>();
            item->BasePath = XMLFilePath;
            readG2Item(newsItem, values, *item);
            // The item's own block, else the document's: every item without a block of its own
            // receives the same values.
            const pugi::xml_node ownBlock = selectSingleNode(newsItem, ".//quensorCustom");
            readCustomBlock(ownBlock ? ownBlock : values.customBlock, *item);
            AddNewsItem(item);
        }
        m_document.reset();
        WriteDebugLog(QStringLiteral("Finish prvLoadNewsMLG2"), 5, qnOutdent);
        return true;
    } catch (const ReadFailure &failure) {
        WriteDebugLog(QStringLiteral("Finish prvLoadNewsMLG2, error : ") + failure.description, 5, qnOutdent);
    }
    return false;
}

// The checks, then the fields and media of one news item, each read from the item's own elements; only
// the message header's priority and, for an item without its own, the custom block and Out Words property
// that stand outside every item come from the document.
void cNewsML::readG2Item(const pugi::xml_node &newsItem, const G2DocumentValues &document, cNewsMLItem &item)
{
    // An item that fails a check is still appended, with only its path and the custom block's fields.
    if (lowerAttribute(newsItem, "standard") != QLatin1String("newsml-g2"))
        return;
    if (const pugi::xml_node pubStatus = selectSingleNode(newsItem, ".//pubStatus")) {
        const QString status = lowerAttribute(pubStatus, "qcode");
        if (status == QLatin1String("canceled") || status == QLatin1String("withheld")
            || status == QLatin1String("cancelled")) {
            WriteDebugLog(QStringLiteral("PubStatus:") + status, 5);
            return;
        }
    }
    if (const pugi::xml_node itemClass = selectSingleNode(newsItem, ".//itemMeta/itemClass[@qcode]")) {
        if (!lowerAttribute(itemClass, "qcode").endsWith(QLatin1String("text"))) {
            WriteDebugLog(QStringLiteral("Not a text item"), 5);
            return;
        }
    }

    if (const pugi::xml_node title = selectSingleNode(newsItem, ".//itemMeta/title"))
        item.Title = xmlpath::text(title);
    else if (const pugi::xml_node headline = selectSingleNode(newsItem, ".//contentMeta/headline"))
        item.Title = xmlpath::text(headline);
    if (item.Title.isEmpty())
        item.Title = xmlpath::text(selectSingleNode(newsItem, ".//contentMeta/slugline"));
    if (item.Title.isEmpty())
        item.Title = QStringLiteral("Unknown Title");

    item.Author = xmlpath::text(selectSingleNode(newsItem, ".//contentSet/inlineXML/nitf/body/body.head/byline/byttl"));
    if (item.Author.isEmpty()) {
        if (const pugi::xml_node provider = selectSingleNode(newsItem, ".//itemMeta/provider")) {
            // A provider named by its "name" child alone (as some agencies write it) gives that name.
            item.Author = GetAttributeText(provider, QStringLiteral("literal"));
            if (item.Author.isEmpty() && provider.attribute("qcode"))
                item.Author = QCodeValue(GetAttributeText(provider, QStringLiteral("qcode")));
            else if (item.Author.isEmpty())
                item.Author = xmlpath::text(provider.child("name"));
        } else if (const pugi::xml_node holder = selectSingleNode(newsItem, ".//rightsInfo/copyrightHolder[@literal]")) {
            item.Author = GetAttributeText(holder, QStringLiteral("literal"));
        } else {
            item.Author = xmlpath::text(selectSingleNode(newsItem, ".//contentMeta/creator/name"));
        }
    }

    readG2Body(newsItem, item);

    if (newsItem.attribute("guid"))
        item.ExternalRef = QString::fromUtf8(newsItem.attribute("guid").value());

    if (const pugi::xml_node storyDate = selectSingleNode(newsItem, ".//dateline/story.date"))
        item.CreateDate = newsmlreading::toDate(ParseXMLDate(GetAttributeText(storyDate, QStringLiteral("norm"))));
    else if (const pugi::xml_node versionCreated = selectSingleNode(newsItem, ".//itemMeta/versionCreated"))
        item.CreateDate = newsmlreading::toDate(ParseXMLDate(xmlpath::text(versionCreated)));

    item.Priority = 1;
    if (const pugi::xml_node role = selectSingleNode(newsItem, ".//itemMeta/role")) {
        const QString text = xmlpath::text(role).toLower();
        if (text == QLatin1String("lead"))
            item.Priority = 2;
        else if (text == QLatin1String("alert") || text == QLatin1String("bulletin"))
            item.Priority = 3;
    } else if (const pugi::xml_node urgency = selectSingleNode(newsItem, ".//contentMeta/urgency")) {
        item.Priority = newsmlreading::wholeNumber(xmlpath::text(urgency));
    } else if (document.headerPriority) {
        item.Priority = newsmlreading::wholeNumber(xmlpath::text(document.headerPriority));
    }

    // A subject without a qcode gives no category; it does not stop the story.
    item.Category = xmlpath::text(selectSingleNode(newsItem, ".//contentMeta/subject/name"));
    if (item.Category.isEmpty()) {
        if (const pugi::xml_node subject = selectSingleNode(newsItem, ".//contentMeta/subject"))
            item.Category = QCodeValue(GetAttributeText(subject, QStringLiteral("qcode")));
    }
    if (item.Category.isEmpty()) {
        const pugi::xml_node subject = selectSingleNode(newsItem, ".//contentMeta/descriptiveMetadata/subject");
        if (subject && subject.first_attribute()) {
            const QString qcode = requiredAttribute(subject, "qcode");
            if (qcode.toLower().contains(QLatin1String("cat:")))
                item.Category = QCodeValue(qcode);
        }
    }

    const pugi::xml_node ownOutWords = selectSingleNode(newsItem, kOutWordsPath);
    if (const pugi::xml_node outWords = ownOutWords ? ownOutWords : document.outWords)
        item.OutWords = requiredAttribute(outWords, "Value");

    ExtractImagesNewsMLG2(newsItem, &item);
    ExtractAudioNewsMLG2(newsItem, &item);
}

// The paragraphs of the NITF body, each as its markup and CR LF; else the body's text; else plain inline
// data; else the paragraphs and headings of an XHTML body, in the same form as the NITF ones.
void cNewsML::readG2Body(const pugi::xml_node &newsItem, cNewsMLItem &item)
{
    const auto appendParagraphs = [&](const char *path) {
        for (const pugi::xml_node &paragraph : selectNodes(newsItem, path)) {
            const QString markup = xmlpath::xml(paragraph);
            chargeText(markup.size() + 2);
            item.Body += markup + QStringLiteral("\r\n");
        }
    };
    appendParagraphs(".//contentSet//body.content//p");
    if (item.Body.isEmpty())
        item.Body = xmlpath::text(selectSingleNode(newsItem, ".//contentSet//body.content"));
    if (item.Body.isEmpty()) {
        if (const pugi::xml_node inlineData = selectSingleNode(newsItem, ".//contentSet/inlineData")) {
            if (requiredAttribute(inlineData, "contenttype") == QLatin1String("text/plain"))
                item.Body = xmlpath::text(inlineData);
        }
    }
    if (item.Body.isEmpty())
        appendParagraphs(".//contentSet/inlineXML/html/body//*[self::p or self::h1 or self::h2 or self::h3 or "
                         "self::h4 or self::h5 or self::h6]");
}

bool cNewsML::ExtractImagesNewsMLG2(const pugi::xml_node &newsItem, cNewsMLItem *item)
{
    if (!m_document || !newsItem || !item)
        return false;
    WriteDebugLog(QStringLiteral("Start ExtractImagesNewsMLG2"), 5, qnIndent);
    for (const pugi::xml_node &node : selectNodes(newsItem, ".//contentSet/remoteContent")) {
        if (!node.first_attribute())
            continue;
        const RemoteContent content = readRemoteContent(node);
        // Without a rendition a picture counts as a thumbnail.
        const QString rendition = content.hasRendition ? content.rendition.toLower() : QStringLiteral("rnd:thumb");
        const bool isImage = content.contentType == QLatin1String("image/jpeg")
                             || content.contentType == QLatin1String("image/jpg")
                             || content.contentType == QLatin1String("image/gif")
                             || content.contentType == QLatin1String("image/bmp")
                             || content.contentType == QLatin1String("image/png");
        if (rendition != QLatin1String("rnd:thumb") && isImage && !content.href.trimmed().isEmpty())
            item->AddImageFile(content.href);
    }
    WriteDebugLog(QStringLiteral("Finish ExtractImagesNewsMLG2"), 5, qnOutdent);
    return true;
}

bool cNewsML::ExtractAudioNewsMLG2(const pugi::xml_node &newsItem, cNewsMLItem *item)
{
    if (!m_document || !newsItem)
        return false;
    WriteDebugLog(QStringLiteral("Start ExtractAudioNewsMLG2"), 5, qnIndent);
    for (const pugi::xml_node &node : selectNodes(newsItem, ".//contentSet/remoteContent")) {
        const RemoteContent content = readRemoteContent(node);
        const QString ending = content.href.right(4).toLower();
        const bool isAudio =
            matchesAny(content.format, {"*:*wav", "*:*wave", "*:mp2", "*:mp3", "*:wma", "*:ogg"})
            || matchesAny(content.contentType, {"audio/*wav", "audio/*wave", "video/mpeg", "audio/mpeg",
                                                "audio/x-ms-wma", "application/ogg"})
            || ending == QLatin1String(".wav") || ending == QLatin1String(".mp3") || ending == QLatin1String(".wma")
            || ending == QLatin1String(".mp2") || ending == QLatin1String(".ogg");
        if (isAudio && item)
            item->AddAudioFile(content.href);
    }
    WriteDebugLog(QStringLiteral("Finish ExtractAudioNewsMLG2"), 5, qnOutdent);
    return true;
}

// A missing child or a value that does not convert leaves its field as it was.
void cNewsML::readCustomBlock(const pugi::xml_node &block, cNewsMLItem &item)
{
    if (!block)
        return;
    // The children in the order they are read; each sets a text or a 16-bit number.
    struct Child
    {
        const char *element;
        QString cNewsMLItem::*text;
        qint16 cNewsMLItem::*number;
    };
    const Child children[] = {
        {"guid", &cNewsMLItem::Guid, nullptr},
        {"sourcereference", &cNewsMLItem::SourceReference, nullptr},
        {"category", &cNewsMLItem::Category, nullptr},
        {"type", &cNewsMLItem::StoryType, nullptr},
        {"priority", nullptr, &cNewsMLItem::Priority},
        {"hasHighlightWords", &cNewsMLItem::HasHighlightWords, nullptr},
        {"flags", nullptr, &cNewsMLItem::Flags},
        {"hyperlink", &cNewsMLItem::Hyperlink, nullptr},
        {"body", &cNewsMLItem::Body, nullptr},
        {"bodyShort", &cNewsMLItem::BodyShort, nullptr},
        {"webTitle", &cNewsMLItem::WebTitle, nullptr},
        {"webSubTitle", &cNewsMLItem::WebSubTitle, nullptr},
        {"webBody", &cNewsMLItem::WebBody, nullptr},
        {"webBodyShort", &cNewsMLItem::WebBodyShort, nullptr},
        {"dabBody", &cNewsMLItem::DABBody, nullptr},
        {"outCue", &cNewsMLItem::OutCue, nullptr},
        {"cut", &cNewsMLItem::Cut, nullptr},
        {"originalAudioFile", &cNewsMLItem::OriginalAudioFile, nullptr},
        {"externalReference", &cNewsMLItem::ExternalReference, nullptr},
        {"notes", &cNewsMLItem::Notes, nullptr},
        {"startDate", &cNewsMLItem::StartDate, nullptr},
        {"endDate", &cNewsMLItem::EndDate, nullptr},
        {"killDate", &cNewsMLItem::KillDate, nullptr},
    };
    for (const Child &child : children) {
        const pugi::xml_node node = block.child(child.element);
        if (!node)
            continue;
        if (child.text)
            item.*child.text = xmlpath::text(node);
        else
            newsmlreading::toInt16(xmlpath::text(node), item.*child.number);
    }

    // The capture sources fetch this address, so only a web address is kept.
    if (const pugi::xml_node child = block.child("confirmationURL")) {
        const QString address = xmlpath::text(child);
        if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            item.confirmURL = address;
        else
            WriteDebugLog(QStringLiteral("Ignoring confirmationURL '%1' - not an http or https address").arg(address), 5);
    }
    item.HasQuensorCustomFields = true;
}

// A package is read by loading the NITF items it refers to into this same reader. A nested load
// replaces the held document and XMLFilePath, so the package's own document is kept here meanwhile.
void cNewsML::readPackage()
{
    if (!selectSingleNode(*m_document, "//packageItem"))
        return;
    const std::unique_ptr<pugi::xml_document> package = std::move(m_document);
    const QString folder = m_documentFolder;
    const std::vector<pugi::xml_node> references = selectNodes(*package, "//packageItem//itemRef[@href]");
    WriteDebugLog(QStringLiteral("Found %1 items in package").arg(references.size()), 5);
    for (const pugi::xml_node &reference : references) {
        const QString contentType = lowerAttribute(reference, "contenttype");
        const QString href = GetAttributeText(reference, QStringLiteral("href"));
        if (contentType != QLatin1String("application/nitf+xml") || href.isEmpty())
            continue;
        QString reason;
        const QString path = packageReferencePath(folder, href, reason);
        if (path.isEmpty()) {
            WriteDebugLog(QStringLiteral("Skipping item reference '%1' - %2").arg(href, reason), 5);
            continue;
        }
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && m_filesBeingRead.contains(canonical)) {
            WriteDebugLog(QStringLiteral("Skipping item reference '%1' - it is being read already").arg(href), 5);
            continue;
        }
        if (m_referencesLeft <= 0) {
            WriteDebugLog(QStringLiteral("Skipping item reference '%1' - too many package references").arg(href), 5);
            continue;
        }
        --m_referencesLeft;
        LoadFromFile(path);
    }
}
