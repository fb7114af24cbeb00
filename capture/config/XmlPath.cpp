#include "capture/config/XmlPath.h"

#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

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

void appendText(const pugi::xml_node &node, std::string &out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            out += child.value();
            break;
        case pugi::node_element:
            appendText(child, out);
            break;
        default:
            break;
        }
    }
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
    std::string joined;
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        joined = node.value();
    else
        appendText(node, joined);
    return QString::fromUtf8(joined.data(), qsizetype(joined.size())).trimmed();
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
