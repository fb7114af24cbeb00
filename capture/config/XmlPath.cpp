#include "capture/config/XmlPath.h"

#include "common/XmlText.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

#include <strings.h>

namespace xmlpath {

namespace {

// The readers apply the same few dozen paths to every document: compile each once per thread.
const pugi::xpath_query *compiledQuery(const char *path)
{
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
    if (query && !query->result())
        query.reset();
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
        found.sort();
        nodes.reserve(found.size());
        for (const pugi::xpath_node &match : found) {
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
    if (isTextNode(node))
        return text(node);
    const std::string joined = gatherXmlText(node, endsLine);
    std::size_t start = 0;
    std::size_t end = joined.size();
    while (start < end && isWhiteSpace(joined[start]))
        ++start;
    // Trailing white space goes, except the line end of a closing paragraph.
    const bool closedByLine = end >= 2 && joined.compare(end - 2, 2, "\r\n") == 0;
    while (end > start && isWhiteSpace(joined[end - 1]))
        --end;
    QString result = QString::fromUtf8(joined.data() + start, qsizetype(end - start));
    if (closedByLine && !result.isEmpty())
        result += QStringLiteral("\r\n");
    return result;
}

QString xml(const pugi::xml_node &node)
{
    if (!node)
        return {};
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    const std::string markup = out.str();
    return QString::fromUtf8(markup.data(), qsizetype(markup.size()));
}

} // namespace xmlpath
