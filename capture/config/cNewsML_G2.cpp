// The NewsML G2 half of cNewsML: news items, their media, the custom element block and packages.
#include "capture/config/cNewsML.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <pugixml.hpp>

#include "capture/config/NewsMLReading.h"
#include "capture/config/XmlPath.h"
#include "capture/config/cNewsMLItem.h"
#include "common/DebugLog.h"
#include "shared/XML.h"

using newsmlreading::matchesPattern;
using newsmlreading::ReadFailure;
using newsmlreading::requiredAttribute;

namespace {

QString lowerAttribute(const pugi::xml_node &node, const char *name)
{
    return requiredAttribute(node, name).toLower();
}

} // namespace

// The attributes of a remoteContent whose names, lower-cased, are rendition, contenttype, format and href.
struct cNewsML::G2RemoteContent
{
    bool hasRendition = false;
    QString rendition;
    QString contentType;
    QString format;
    QString href;
};

namespace {

cNewsML::G2RemoteContent readRemoteContent(const pugi::xml_node &node)
{
    cNewsML::G2RemoteContent content;
    for (const pugi::xml_attribute &attribute : node.attributes()) {
        // Names compared without regard to case, and only the values of these four decoded.
        const char *name = attribute.name();
        const auto value = [&attribute] { return QString::fromUtf8(attribute.value()); };
        if (qstricmp(name, "rendition") == 0) {
            content.hasRendition = true;
            content.rendition = value();
        } else if (qstricmp(name, "contenttype") == 0) {
            content.contentType = value().toLower();
        } else if (qstricmp(name, "format") == 0) {
            content.format = value().toLower();
        } else if (qstricmp(name, "href") == 0) {
            content.href = value(); // kept in its own case: it names a file
        }
    }
    return content;
}

bool matchesAny(const QString &text, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        if (matchesPattern(text, pattern))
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

namespace {

// The element names the G2 reading looks at; every other name is Other.
enum class G2Name {
    Other, newsItem, header, priority, quensorCustom, NewsComponent, DescriptiveMetadata, Property, packageItem,
    itemRef, pubStatus, itemMeta, itemClass, title, contentMeta, headline, slugline, contentSet, inlineXML, nitf,
    body, bodyHead, byline, byttl, provider, rightsInfo, copyrightHolder, creator, name, bodyContent, p,
    inlineData, html, dateline, storyDate, versionCreated, role, urgency, subject, descriptiveMetadata,
    remoteContent,
};

G2Name g2Name(std::string_view local)
{
    // Looked up for every element of a document: by length first, then the few names of that length.
    struct Entry
    {
        std::string_view name;
        G2Name value;
    };
    static constexpr Entry names[] = {
        {"newsItem", G2Name::newsItem}, {"header", G2Name::header}, {"priority", G2Name::priority},
        {"quensorCustom", G2Name::quensorCustom}, {"NewsComponent", G2Name::NewsComponent},
        {"DescriptiveMetadata", G2Name::DescriptiveMetadata}, {"Property", G2Name::Property},
        {"packageItem", G2Name::packageItem}, {"itemRef", G2Name::itemRef}, {"pubStatus", G2Name::pubStatus},
        {"itemMeta", G2Name::itemMeta}, {"itemClass", G2Name::itemClass}, {"title", G2Name::title},
        {"contentMeta", G2Name::contentMeta}, {"headline", G2Name::headline}, {"slugline", G2Name::slugline},
        {"contentSet", G2Name::contentSet}, {"inlineXML", G2Name::inlineXML}, {"nitf", G2Name::nitf},
        {"body", G2Name::body}, {"body.head", G2Name::bodyHead}, {"byline", G2Name::byline},
        {"byttl", G2Name::byttl}, {"provider", G2Name::provider}, {"rightsInfo", G2Name::rightsInfo},
        {"copyrightHolder", G2Name::copyrightHolder}, {"creator", G2Name::creator}, {"name", G2Name::name},
        {"body.content", G2Name::bodyContent}, {"p", G2Name::p}, {"inlineData", G2Name::inlineData},
        {"html", G2Name::html}, {"dateline", G2Name::dateline}, {"story.date", G2Name::storyDate},
        {"versionCreated", G2Name::versionCreated}, {"role", G2Name::role}, {"urgency", G2Name::urgency},
        {"subject", G2Name::subject}, {"descriptiveMetadata", G2Name::descriptiveMetadata},
        {"remoteContent", G2Name::remoteContent},
    };
    constexpr std::size_t kLongest = 20;
    // For each length, the entries of that length, built once.
    static const std::array<std::vector<Entry>, kLongest + 1> byLength = [] {
        std::array<std::vector<Entry>, kLongest + 1> table;
        for (const Entry &entry : names)
            table[entry.name.size()].push_back(entry);
        return table;
    }();
    if (local.size() > kLongest)
        return G2Name::Other;
    for (const Entry &entry : byLength[local.size()]) {
        if (entry.name == local)
            return entry.value;
    }
    return G2Name::Other;
}

bool isOutWordsProperty(const pugi::xml_node &property)
{
    const pugi::xml_attribute formalName = property.attribute("FormalName");
    return formalName && std::strcmp(formalName.value(), "Out Words") == 0;
}

// A walk's way down: each entered element's news name (Other for an element of another namespace).
class NameStack
{
public:
    explicit NameStack(const pugi::xml_node &root) : m_scope(xmlpath::NamespaceScope::of(root)) { m_names.reserve(64); }

    G2Name enter(const pugi::xml_node &element)
    {
        m_news = m_scope.enter(element);
        const G2Name name = m_news ? g2Name(xmlpath::localName(element)) : G2Name::Other;
        m_names.push_back(name);
        return name;
    }
    // Whether the element entered last is of a news namespace (whatever its name).
    bool news() const { return m_news; }
    void leave()
    {
        m_scope.leave();
        m_names.pop_back();
    }
    // The name of the ancestor `up` levels above the element entered last (1: its parent), or Other
    // when the walk's root or above.
    G2Name above(std::size_t up) const { return up < m_names.size() ? m_names[m_names.size() - 1 - up] : G2Name::Other; }
    // Whether the names just above the element entered last are these, nearest last.
    bool under(std::initializer_list<G2Name> names) const
    {
        std::size_t up = names.size();
        for (const G2Name name : names) {
            if (above(up--) != name)
                return false;
        }
        return true;
    }

private:
    xmlpath::NamespaceScope m_scope;
    std::vector<G2Name> m_names;
    bool m_news = false;
};

void setFirst(pugi::xml_node &slot, const pugi::xml_node &node)
{
    if (!slot)
        slot = node;
}

} // namespace

// The elements of one news item that its fields come from, each the first in document order below the
// item (lists: all of them), found in one walk of the item.
struct cNewsML::G2ItemNodes
{
    pugi::xml_node pubStatus, itemClass, title, headline, slugline, byttl, provider, copyrightHolder, creatorName;
    pugi::xml_node bodyContent, inlineData, storyDate, versionCreated, role, urgency;
    pugi::xml_node subjectName, subject, descriptiveSubject, outWords, customBlock;
    std::vector<pugi::xml_node> paragraphs;   // p below a body.content of a contentSet
    std::vector<pugi::xml_node> xhtmlBodies;  // contentSet/inlineXML/html/body
    std::vector<pugi::xml_node> nitfBodies;   // contentSet/inlineXML/nitf/body
    std::vector<pugi::xml_node> remoteContents;
};

// What a G2 document holds once for all its items, and the elements each item's fields come from: found
// in one walk of the document, so that reading a document of many items costs no more per item than
// reading one, and no element is visited twice.
struct cNewsML::G2DocumentValues
{
    std::vector<pugi::xml_node> newsItems;
    std::vector<G2ItemNodes> itemNodes;   // one for each of newsItems
    pugi::xml_node headerPriority;
    pugi::xml_node customBlock;   // outside every news item
    pugi::xml_node outWords;      // outside every news item
    pugi::xml_node packageItem;
    std::vector<pugi::xml_node> itemRefs;   // with an href, inside a packageItem
};

namespace {

// A news item the walk is inside: what counts below it alone (a contentSet around the item is none of
// its own).
struct OpenItem
{
    std::size_t index = 0;        // into the document's items
    int contentSetsOpen = 0;
    int bodyContentsOpen = 0;     // body.content elements inside a contentSet
    std::vector<bool> countedBodyContent;   // per element entered below the item: whether it is one of those
};

// Notes element, entered below the news item whose nodes these are, where one of the item's fields
// comes from. The names above the item never match: the item itself stands where each rule asks for
// another name.
void noteItemElement(const pugi::xml_node &element, G2Name name, const NameStack &names, OpenItem &open,
                     cNewsML::G2ItemNodes &nodes)
{
    bool counted = false;
    switch (name) {
    case G2Name::pubStatus: setFirst(nodes.pubStatus, element); break;
    case G2Name::itemClass:
        if (names.above(1) == G2Name::itemMeta && element.attribute("qcode"))
            setFirst(nodes.itemClass, element);
        break;
    case G2Name::title:
        if (names.above(1) == G2Name::itemMeta)
            setFirst(nodes.title, element);
        break;
    case G2Name::headline:
        if (names.above(1) == G2Name::contentMeta)
            setFirst(nodes.headline, element);
        break;
    case G2Name::slugline:
        if (names.above(1) == G2Name::contentMeta)
            setFirst(nodes.slugline, element);
        break;
    case G2Name::byttl:
        if (names.under({G2Name::contentSet, G2Name::inlineXML, G2Name::nitf, G2Name::body, G2Name::bodyHead,
                         G2Name::byline}))
            setFirst(nodes.byttl, element);
        break;
    case G2Name::provider:
        if (names.above(1) == G2Name::itemMeta)
            setFirst(nodes.provider, element);
        break;
    case G2Name::copyrightHolder:
        if (names.above(1) == G2Name::rightsInfo && element.attribute("literal"))
            setFirst(nodes.copyrightHolder, element);
        break;
    case G2Name::name:
        if (names.under({G2Name::contentMeta, G2Name::creator}))
            setFirst(nodes.creatorName, element);
        else if (names.under({G2Name::contentMeta, G2Name::subject}))
            setFirst(nodes.subjectName, element);
        break;
    case G2Name::contentSet: ++open.contentSetsOpen; break;
    case G2Name::bodyContent:
        if (open.contentSetsOpen > 0) {
            setFirst(nodes.bodyContent, element);
            counted = true;
            ++open.bodyContentsOpen;
        }
        break;
    case G2Name::p:
        if (open.bodyContentsOpen > 0)
            nodes.paragraphs.push_back(element);
        break;
    case G2Name::inlineData:
        if (names.above(1) == G2Name::contentSet)
            setFirst(nodes.inlineData, element);
        break;
    case G2Name::body:
        if (names.under({G2Name::contentSet, G2Name::inlineXML, G2Name::html}))
            nodes.xhtmlBodies.push_back(element);
        else if (names.under({G2Name::contentSet, G2Name::inlineXML, G2Name::nitf}))
            nodes.nitfBodies.push_back(element);
        break;
    case G2Name::storyDate:
        if (names.above(1) == G2Name::dateline)
            setFirst(nodes.storyDate, element);
        break;
    case G2Name::versionCreated:
        if (names.above(1) == G2Name::itemMeta)
            setFirst(nodes.versionCreated, element);
        break;
    case G2Name::role:
        if (names.above(1) == G2Name::itemMeta)
            setFirst(nodes.role, element);
        break;
    case G2Name::urgency:
        if (names.above(1) == G2Name::contentMeta)
            setFirst(nodes.urgency, element);
        break;
    case G2Name::subject:
        if (names.above(1) == G2Name::contentMeta)
            setFirst(nodes.subject, element);
        else if (names.under({G2Name::contentMeta, G2Name::descriptiveMetadata}))
            setFirst(nodes.descriptiveSubject, element);
        break;
    case G2Name::Property:
        if (names.under({G2Name::NewsComponent, G2Name::DescriptiveMetadata}) && isOutWordsProperty(element))
            setFirst(nodes.outWords, element);
        break;
    case G2Name::remoteContent:
        if (names.above(1) == G2Name::contentSet)
            nodes.remoteContents.push_back(element);
        break;
    case G2Name::quensorCustom: setFirst(nodes.customBlock, element); break;
    default: break;
    }
    open.countedBodyContent.push_back(counted);
}

void leaveItemElement(G2Name name, OpenItem &open)
{
    if (name == G2Name::contentSet)
        --open.contentSetsOpen;
    if (open.countedBodyContent.back())
        --open.bodyContentsOpen;
    open.countedBodyContent.pop_back();
}

} // namespace

void cNewsML::readG2Document(G2DocumentValues &values)
{
    const pugi::xml_node document = *m_document;
    NameStack names(document);
    // The news items the walk is inside, innermost last: an element below a nested item belongs to every
    // one of them, as each item's fields come from all the elements below it.
    std::vector<OpenItem> openItems;
    int packageItemsOpen = 0;
    xmlpath::walkElements(
        document,
        [&](const pugi::xml_node &element) {
            const G2Name name = names.enter(element);
            for (OpenItem &open : openItems)
                noteItemElement(element, name, names, open, values.itemNodes[open.index]);
            // Markup below an item that goes into its body is written without prefixes, so that "ns0:p" is
            // a paragraph to whoever reads the body as HTML. Changed only now that its namespace is known.
            if (!openItems.empty() && names.news()) {
                const std::string_view local = xmlpath::localName(element);
                if (local.data() != element.name())   // it had a prefix
                    pugi::xml_node(element).set_name(std::string(local).c_str());
            }
            switch (name) {
            case G2Name::newsItem:
                openItems.push_back({values.newsItems.size(), 0, 0, {}});
                openItems.back().countedBodyContent.reserve(64);
                values.newsItems.push_back(element);
                values.itemNodes.emplace_back();
                break;
            case G2Name::priority:
                if (names.above(1) == G2Name::header)
                    setFirst(values.headerPriority, element);
                break;
            case G2Name::quensorCustom:
                if (openItems.empty())
                    setFirst(values.customBlock, element);
                break;
            case G2Name::Property:
                if (openItems.empty() && names.under({G2Name::NewsComponent, G2Name::DescriptiveMetadata})
                    && isOutWordsProperty(element))
                    setFirst(values.outWords, element);
                break;
            case G2Name::packageItem:
                setFirst(values.packageItem, element);
                ++packageItemsOpen;
                break;
            case G2Name::itemRef:
                if (packageItemsOpen > 0 && element.attribute("href"))
                    values.itemRefs.push_back(element);
                break;
            default:
                break;
            }
        },
        [&](const pugi::xml_node &) {
            const G2Name name = names.above(0);
            if (name == G2Name::newsItem)
                openItems.pop_back();   // the innermost item is this one: all below it has been left
            for (OpenItem &open : openItems)
                leaveItemElement(name, open);
            if (name == G2Name::packageItem)
                --packageItemsOpen;
            names.leave();
        });
}

bool cNewsML::prvLoadNewsMLG2()
{
    WriteDebugLog(QStringLiteral("Start prvLoadNewsMLG2"), 5, qnIndent);
    try {
        G2DocumentValues values;
        readG2Document(values);
        if (values.newsItems.empty()) {
            readPackage(values);
            WriteDebugLog(QStringLiteral("Finish prvLoadNewsMLG2"), 5, qnOutdent);
            return false;
        }
        WriteDebugLog(QStringLiteral("Found %1 news items").arg(values.newsItems.size()), 5);
        m_textLeft = textLimit;
        for (std::size_t i = 0; i < values.newsItems.size(); ++i) {
            const pugi::xml_node &newsItem = values.newsItems[i];
            const G2ItemNodes &nodes = values.itemNodes[i];
            auto item = std::make_shared<cNewsMLItem>();
            item->BasePath = XMLFilePath;
            readG2Item(newsItem, nodes, values, *item);
            // The item's own block, else the document's: every item without a block of its own
            // receives the same values.
            readCustomBlock(nodes.customBlock ? nodes.customBlock : values.customBlock, *item);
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

// The checks, then the fields and media of one news item, each read from the item's own elements (two
// items of one document each get their own title, not both the first one's); only the message header's
// priority and, for an item without its own, the custom block and Out Words property that stand outside
// every item come from the document. An item that fails the standard or class check keeps its title (a
// picture is filed under its headline); a cancelled or withheld one gets no title either, so that it can
// never be taken for a usable story, and is marked withdrawn so that none is filed. Agencies write the
// status as a qcode ("stat:canceled"): its code counts as the bare word, or a killed item would go to air.
void cNewsML::readG2Item(const pugi::xml_node &newsItem, const G2ItemNodes &nodes, const G2DocumentValues &document,
                         cNewsMLItem &item)
{
    const bool standard = lowerAttribute(newsItem, "standard") == QLatin1String("newsml-g2");
    if (standard && nodes.pubStatus) {
        // The status is a qcode, or else (as some agencies write it) the code's address.
        const pugi::xml_node status = nodes.pubStatus;
        const QString code = !status.attribute("qcode") && status.attribute("uri") ? lowerAttribute(status, "uri")
                                                                                 : lowerAttribute(status, "qcode");
        item.WithdrawnStatus = newsmlreading::withdrawingStatus(code);
        if (!item.WithdrawnStatus.isEmpty()) {
            WriteDebugLog(QStringLiteral("PubStatus:") + code, 5);
            return;
        }
    }

    if (nodes.title)
        item.Title = xmlpath::text(nodes.title).simplified();
    else if (nodes.headline)
        item.Title = xmlpath::text(nodes.headline).simplified();
    if (item.Title.isEmpty())
        item.Title = xmlpath::text(nodes.slugline).simplified();
    if (item.Title.isEmpty())
        item.Title = QStringLiteral("Unknown Title");

    // An item that fails a check is still appended, with only its path, title and the custom block's fields.
    if (!standard)
        return;
    if (nodes.itemClass) {
        if (!lowerAttribute(nodes.itemClass, "qcode").endsWith(QLatin1String("text"))) {
            WriteDebugLog(QStringLiteral("Not a text item"), 5);
            return;
        }
    }

    item.Author = xmlpath::text(nodes.byttl);
    if (item.Author.isEmpty()) {
        if (const pugi::xml_node provider = nodes.provider) {
            // A provider named by its "name" child alone (as some agencies write it) gives that name.
            item.Author = GetAttributeText(provider, QStringLiteral("literal"));
            if (item.Author.isEmpty() && provider.attribute("qcode"))
                item.Author = QCodeValue(GetAttributeText(provider, QStringLiteral("qcode")));
            else if (item.Author.isEmpty())
                item.Author = xmlpath::text(xmlpath::newsChild(provider, "name"));
        } else if (nodes.copyrightHolder) {
            item.Author = GetAttributeText(nodes.copyrightHolder, QStringLiteral("literal"));
        } else {
            item.Author = xmlpath::text(nodes.creatorName);
        }
    }

    readG2Body(nodes, item);

    if (newsItem.attribute("guid"))
        item.ExternalRef = QString::fromUtf8(newsItem.attribute("guid").value());
    if (newsItem.attribute("version"))
        item.itemVersion = QString::fromUtf8(newsItem.attribute("version").value()).trimmed();

    if (nodes.storyDate)
        item.CreateDate = newsmlreading::toDate(ParseXMLDate(GetAttributeText(nodes.storyDate, QStringLiteral("norm"))));
    else if (nodes.versionCreated)
        item.CreateDate = newsmlreading::toDate(ParseXMLDate(xmlpath::text(nodes.versionCreated)));

    item.Priority = 1;
    if (nodes.role) {
        const QString text = xmlpath::text(nodes.role).toLower();
        if (text == QLatin1String("lead"))
            item.Priority = 2;
        else if (text == QLatin1String("alert") || text == QLatin1String("bulletin"))
            item.Priority = 3;
    } else if (nodes.urgency) {
        item.Priority = newsmlreading::wholeNumber(xmlpath::text(nodes.urgency));
    } else if (document.headerPriority) {
        item.Priority = newsmlreading::wholeNumber(xmlpath::text(document.headerPriority));
    }

    // A subject without a qcode gives no category; it does not stop the story.
    item.Category = xmlpath::text(nodes.subjectName);
    if (item.Category.isEmpty() && nodes.subject)
        item.Category = QCodeValue(GetAttributeText(nodes.subject, QStringLiteral("qcode")));
    if (item.Category.isEmpty()) {
        const pugi::xml_node subject = nodes.descriptiveSubject;
        if (subject && subject.first_attribute()) {
            const QString qcode = requiredAttribute(subject, "qcode");
            if (qcode.toLower().contains(QLatin1String("cat:")))
                item.Category = QCodeValue(qcode);
        }
    }

    if (const pugi::xml_node outWords = nodes.outWords ? nodes.outWords : document.outWords)
        item.OutWords = requiredAttribute(outWords, "Value");

    // Each remoteContent's attributes are read once, for the pictures and the sound alike.
    std::vector<G2RemoteContent> remoteContents;
    remoteContents.reserve(nodes.remoteContents.size());
    for (const pugi::xml_node &node : nodes.remoteContents)
        remoteContents.push_back(readRemoteContent(node));
    ExtractImagesNewsMLG2(newsItem, &item, remoteContents);
    ExtractAudioNewsMLG2(newsItem, &item, remoteContents);
}

namespace {

// The elements whose text is a paragraph of a story body, by their name without prefix.
bool isBlockElement(const pugi::xml_node &node)
{
    static const std::unordered_set<std::string_view> names = {"p",  "div", "h1", "h2", "h3",         "h4",
                                                               "h5", "h6",  "li", "dt", "dd", "blockquote",
                                                               "pre", "td", "th"};
    return node.type() == pugi::node_element && names.count(xmlpath::localName(node)) > 0;
}

bool isTextNode(const pugi::xml_node &node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

// Every block of a body in document order, each as its markup and CR LF: a block element that holds no
// other block, whole; text and inline elements that stand directly in the body, or beside other blocks in a
// block, a run at a time, as a paragraph of their own. The children named in skipped (a NITF body's head)
// are passed over.
void cNewsML::appendBodyBlocks(const pugi::xml_node &body, std::initializer_list<std::string_view> skipped,
                               cNewsMLItem &item)
{
    // First, which elements are blocks or hold one (they break the runs of text), found without recursion.
    std::unordered_set<const void *> holdsBlocks;
    std::vector<bool> below;   // per entered element: whether a block lies at or below it
    xmlpath::walkElements(
        body, [&](const pugi::xml_node &) { below.push_back(false); },
        [&](const pugi::xml_node &element) {
            const bool holds = below.back() || isBlockElement(element);
            below.pop_back();
            if (holds) {
                holdsBlocks.insert(element.internal_object());
                if (!below.empty())
                    below.back() = true;
            }
        });

    QString run;
    const auto endRun = [&] {
        const QString text = run.trimmed();
        run.clear();
        if (text.isEmpty())
            return;
        chargeText(text.size() + 9);
        item.Body += QStringLiteral("<p>") + text + QStringLiteral("</p>\r\n");
    };
    const auto isSkipped = [&](const pugi::xml_node &node) {
        for (const std::string_view name : skipped) {
            if (node.type() == pugi::node_element && xmlpath::localName(node) == name)
                return true;
        }
        return false;
    };
    // Then the children of each element that holds blocks, in document order, with a stack in place of
    // recursion.
    std::vector<pugi::xml_node> pending{body.first_child()};
    while (!pending.empty()) {
        pugi::xml_node node = pending.back();
        if (!node) {
            pending.pop_back();
            endRun();
            continue;
        }
        pending.back() = node.next_sibling();
        if (pending.size() == 1 && isSkipped(node))
            continue;
        if (isTextNode(node) || (node.type() == pugi::node_element && !holdsBlocks.count(node.internal_object()))) {
            run += xmlpath::xml(node);
            continue;
        }
        if (node.type() != pugi::node_element)
            continue;
        endRun();
        if (isBlockElement(node) && !std::any_of(node.begin(), node.end(), [&](const pugi::xml_node &child) {
                return holdsBlocks.count(child.internal_object()) > 0;
            })) {
            const QString markup = xmlpath::xml(node);
            chargeText(markup.size() + 2);
            item.Body += markup + QStringLiteral("\r\n");
        } else {
            pending.push_back(node.first_child());
        }
    }
}

// The paragraphs of the NITF body, each as its markup and CR LF; else the body's text; else plain inline
// data; else the blocks of an XHTML body, in the same form as the NITF paragraphs; else those of a NITF body
// without a body.content.
void cNewsML::readG2Body(const G2ItemNodes &nodes, cNewsMLItem &item)
{
    for (const pugi::xml_node &paragraph : nodes.paragraphs) {
        const QString markup = xmlpath::xml(paragraph);
        chargeText(markup.size() + 2);
        item.Body += markup + QStringLiteral("\r\n");
    }
    if (item.Body.isEmpty())
        item.Body = xmlpath::text(nodes.bodyContent);
    if (item.Body.isEmpty() && nodes.inlineData) {
        if (requiredAttribute(nodes.inlineData, "contenttype") == QLatin1String("text/plain"))
            item.Body = xmlpath::text(nodes.inlineData);
    }
    if (item.Body.isEmpty()) {
        for (const pugi::xml_node &body : nodes.xhtmlBodies)
            appendBodyBlocks(body, {}, item);
    }
    if (item.Body.isEmpty()) {
        for (const pugi::xml_node &body : nodes.nitfBodies)
            appendBodyBlocks(body, {"body.head", "body.end"}, item);
    }
}

bool cNewsML::ExtractImagesNewsMLG2(const pugi::xml_node &newsItem, cNewsMLItem *item,
                                    const std::vector<G2RemoteContent> &remoteContents)
{
    if (!m_document || !newsItem || !item)
        return false;
    WriteDebugLog(QStringLiteral("Start ExtractImagesNewsMLG2"), 5, qnIndent);
    for (const G2RemoteContent &content : remoteContents) {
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

bool cNewsML::ExtractAudioNewsMLG2(const pugi::xml_node &newsItem, cNewsMLItem *item,
                                   const std::vector<G2RemoteContent> &remoteContents)
{
    if (!m_document || !newsItem)
        return false;
    WriteDebugLog(QStringLiteral("Start ExtractAudioNewsMLG2"), 5, qnIndent);
    for (const G2RemoteContent &content : remoteContents) {
        const QString ending = content.href.right(4).toLower();
        static const QStringList audioFormats = {"*:*wav", "*:*wave", "*:mp2", "*:mp3", "*:wma", "*:ogg"};
        static const QStringList audioTypes = {"audio/*wav", "audio/*wave", "video/mpeg", "audio/mpeg",
                                               "audio/x-ms-wma", "application/ogg"};
        const bool isAudio =
            matchesAny(content.format, audioFormats) || matchesAny(content.contentType, audioTypes)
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
        const pugi::xml_node node = xmlpath::newsChild(block, child.element);
        if (!node)
            continue;
        if (child.text)
            item.*child.text = xmlpath::text(node);
        else
            newsmlreading::toInt16(xmlpath::text(node), item.*child.number);
    }

    // The capture sources fetch this address, so only a web address is kept.
    if (const pugi::xml_node child = xmlpath::newsChild(block, "confirmationURL")) {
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
void cNewsML::readPackage(const G2DocumentValues &values)
{
    if (!values.packageItem)
        return;
    const std::unique_ptr<pugi::xml_document> package = std::move(m_document);
    const QString folder = m_documentFolder;
    const std::vector<pugi::xml_node> &references = values.itemRefs;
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
