/*
 * Walks the tree below a node depth first with a single cursor, climbing by parent links in place
 * of a stack, and appends text as it meets it.
 */
#include "common/XmlText.h"

namespace {

bool isTextNode(const pugi::xml_node &node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

std::string gatherXmlText(const pugi::xml_node &node, const std::function<bool(const pugi::xml_node &)> &endsLine)
{
    std::string out;
    pugi::xml_node current = node.first_child();
    while (current) {
        if (isTextNode(current))
            out += current.value();
        if (current.type() == pugi::node_element && current.first_child()) {
            current = current.first_child();
            continue;
        }
        // Leave current, then every ancestor that has no further sibling, up to node itself.
        for (;;) {
            // Childless elements get here at once, others on the climb from their last child, so
            // an empty one can end a line too.
            if (endsLine && current.type() == pugi::node_element && endsLine(current))
                out += "\r\n";
            if (current.next_sibling()) {
                current = current.next_sibling();
                break;
            }
            current = current.parent();
            // Stopping here keeps node's own siblings out of the walk, and endsLine is never asked
            // about node itself.
            if (current == node) {
                current = pugi::xml_node();
                break;
            }
        }
    }
    return out;
}
