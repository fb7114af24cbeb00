/*
 * Selects nodes by path, extracts their text or markup, and matches element names by namespace
 * over a pugixml tree. Selection uses queries compiled once per thread and turns failures into
 * empty results. Namespace matching rests on NamespaceScope, whose stacks grow in enter and shrink
 * in leave, so the two calls must be paired from the outermost element inwards. The scope holds
 * views into the document's own strings, so the document must outlive it unchanged.
 */
#include "capture/config/XmlPath.h"

#include "common/XmlText.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <strings.h>

namespace xmlpath {

namespace {

// The readers apply the same few dozen paths to every document: compile each once per thread.
const pugi::xpath_query *compiledQuery(const char *path)
{
    // Keyed by the path's characters, not its address. The queries are held by pointer, so a
    // returned pointer stays good when the map grows, until the thread ends.
    thread_local std::unordered_map<std::string, std::unique_ptr<pugi::xpath_query>> cache;
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second.get();
    std::unique_ptr<pugi::xpath_query> query;
    try {
        query = std::make_unique<pugi::xpath_query>(path);
    } catch (...) {
        query.reset();
    }
    // pugixml reports a bad path by throwing or, when built without exceptions, through the
    // query's result; both end as null.
    if (query && !query->result())
        query.reset();
    // A null is stored as well, so a path that does not compile is tried only once per thread.
    return cache.emplace(path, std::move(query)).first->second.get();
}

bool isTextNode(const pugi::xml_node &node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The elements after which the text of a story body breaks its line: paragraphs, headings, list items,
// table rows and line breaks, by their name without prefix, in any letter case.
bool endsLine(const pugi::xml_node &node)
{
    static const char *const names[] = {"p",  "div", "h1", "h2", "h3",         "h4", "h5", "h6", "hl1",
                                        "hl2", "li",  "dt", "dd", "blockquote", "pre", "tr", "br"};
    const char *name = node.name();
    // The prefix is skipped, so "xhtml:P" compares as "P" and matches "p".
    if (const char *colon = std::strrchr(name, ':'))
        name = colon + 1;
    for (const char *known : names) {
        if (strcasecmp(name, known) == 0)
            return true;
    }
    return false;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::vector<pugi::xml_node> selectNodes(const pugi::xml_node &context, const char *path)
{
    std::vector<pugi::xml_node> nodes;
    const pugi::xpath_query *query = compiledQuery(path);
    if (!context || !query)
        return nodes;
    try {
        pugi::xpath_node_set found = query->evaluate_node_set(context);
        // An evaluated node set may come unsorted; without this the callers would not get document
        // order.
        found.sort();
        nodes.reserve(found.size());
        for (const pugi::xpath_node &match : found) {
            // A path can also select attributes, whose match has no node of its own; those are
            // left out.
            if (match.node())
                nodes.push_back(match.node());
        }
    } catch (...) {
        nodes.clear();
    }
    return nodes;
}

pugi::xml_node selectSingleNode(const pugi::xml_node &context, const char *path)
{
    const pugi::xpath_query *query = compiledQuery(path);
    if (!context || !query)
        return {};
    try {
        // On an unsorted set, first() still finds the earliest node in document order, so no sort
        // is needed.
        return query->evaluate_node_set(context).first().node();
    } catch (...) {
        return {};
    }
}

QString text(const pugi::xml_node &node)
{
    if (!node)
        return {};
    const std::string joined = isTextNode(node) ? std::string(node.value()) : gatherXmlText(node);
    return QString::fromUtf8(joined.data(), qsizetype(joined.size())).trimmed();
}

QString blockText(const pugi::xml_node &node)
{
    if (!node)
        return {};
    // A text node has no elements below it that could end a line, so plain trimming is enough.
    if (isTextNode(node))
        return text(node);
    const std::string joined = gatherXmlText(node, endsLine);
    std::size_t start = 0;
    std::size_t end = joined.size();
    while (start < end && isWhiteSpace(joined[start]))
        ++start;
    // Trailing white space goes, except the line end of a closing paragraph.
    const bool closedByLine = end >= 2 && joined.compare(end - 2, 2, "\r\n") == 0;
    // This also strips the closing line end, which is why closedByLine is worked out beforehand.
    // However many line ends close the text, one CR LF is put back.
    while (end > start && isWhiteSpace(joined[end - 1]))
        --end;
    QString result = QString::fromUtf8(joined.data() + start, qsizetype(end - start));
    // A body of nothing but white space stays empty and does not become a lone line end.
    if (closedByLine && !result.isEmpty())
        result += QStringLiteral("\r\n");
    return result;
}

std::string_view localName(const pugi::xml_node &node)
{
    const std::string_view name(node.name());
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isNewsNamespace(std::string_view uri)
{
    // The first 20 characters are the whole literal, so anything that follows them is accepted.
    // The XHTML namespace must match in full.
    return uri.empty() || uri.substr(0, 20) == "http://iptc.org/std/" || uri == "http://www.w3.org/1999/xhtml";
}

NamespaceScope NamespaceScope::of(const pugi::xml_node &element)
{
    std::vector<pugi::xml_node> chain;
    // The walk stops at the document node, which is not an element.
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent())
        chain.push_back(node);
    NamespaceScope scope;
    // Outermost first, so that inner declarations land on top and hide the outer ones.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        scope.enter(*it);
    return scope;
}

bool NamespaceScope::enter(const pugi::xml_node &element)
{
    // The size is noted before this element's bindings are added, so that leave can cut back to
    // exactly this point.
    m_marks.push_back(m_bindings.size());
    // An element starts with its parent's default namespace; with no parent, having no namespace
    // counts as news.
    Default inherited = m_defaults.empty() ? Default{{}, true} : m_defaults.back();
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        // Most attributes are no declaration: told by their first bytes, before any length is taken.
        const char *name = attribute.name();
        if (std::strncmp(name, "xmlns", 5) != 0)
            continue;
        // An empty xmlns declaration lands here too: it cancels the inherited default, and the
        // element counts as news again.
        if (name[5] == '\0') {
            inherited.uri = attribute.value();
            inherited.news = isNewsNamespace(inherited.uri);
        } else if (name[5] == ':') {
            m_bindings.push_back({std::string_view(name + 6), attribute.value()});
        }
    }
    // Pushed even when nothing was declared, because leave pops one entry per element.
    m_defaults.push_back(inherited);

    const std::string_view name(element.name());
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return inherited.news;
    const std::string_view prefix = name.substr(0, colon);
    // Newest first, so the innermost binding of a prefix decides.
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it) {
        if (it->prefix == prefix)
            return !it->uri.empty() && isNewsNamespace(it->uri);
    }
    return false;   // a prefix bound to nothing
}

void NamespaceScope::leave()
{
    // A surplus call does nothing.
    if (m_marks.empty())
        return;
    m_bindings.resize(m_marks.back());
    m_marks.pop_back();
    m_defaults.pop_back();
}

pugi::xml_node newsChild(const pugi::xml_node &node, std::string_view name)
{
    if (!node)
        return {};
    std::optional<NamespaceScope> scope;   // looked up only once a child has the name
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || localName(child) != name)
            continue;
        // Building the scope climbs to the root, so it is done at most once per call and reused
        // for later children.
        if (!scope)
            scope = NamespaceScope::of(node);
        // The child is entered because it may declare its own prefix or default; leaving at once
        // restores the parent's scope for the next sibling.
        const bool news = scope->enter(child);
        scope->leave();
        if (news)
            return child;
    }
    return {};
}

namespace {

// Collects printed markup; a string stream would cost more than the printing itself for a paragraph.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    // pugixml may deliver the markup in several pieces, so each is appended.
    void write(const void *data, size_t size) override { text.append(static_cast<const char *>(data), size); }
};

} // namespace

QString xml(const pugi::xml_node &node)
{
    if (!node)
        return {};
    StringWriter out;
    node.print(out, "", pugi::format_raw);
    return QString::fromUtf8(out.text.data(), qsizetype(out.text.size()));
}

} // namespace xmlpath
