#pragma once

#include <QString>

#include <pugixml.hpp>

#include <string_view>
#include <vector>

// Path selection over pugixml with the rules of the original document object model's default path
// language: element and attribute names match exactly as written, prefix included, and namespace
// declarations play no part, so "//newsItem" finds the element of a document with a default namespace.
// A path beginning "//" searches the whole document even when it is applied to an element.
namespace xmlpath {

// The nodes that path selects from context, in document order; none for an empty context or a path
// that does not compile. Never throws.
std::vector<pugi::xml_node> selectNodes(const pugi::xml_node &context, const char *path);

// The first node of selectNodes in document order, or an empty node.
pugi::xml_node selectSingleNode(const pugi::xml_node &context, const char *path);

// The text of a node: all text below it joined (its string value), without white space at either end.
// An empty node has the empty text.
QString text(const pugi::xml_node &node);

// The text of a story body: as text, but every paragraph, heading, list item, table row or line break
// element ends in CR LF, so that its words do not run into the next paragraph's.
QString blockText(const pugi::xml_node &node);

// The markup of a node, tags included, without indentation or declaration.
QString xml(const pugi::xml_node &node);

// Names by namespace, for the news vocabularies (NewsML G2, NITF, XHTML), whatever prefix a document
// binds to them: "ns0:newsItem" with ns0 bound to the G2 namespace is a newsItem. An element of no
// namespace counts as one of them too (agencies send documents without any declaration); an element of
// another namespace, or whose prefix is bound to none, matches no news name.

// The name of an element without its prefix.
std::string_view localName(const pugi::xml_node &node);

// Whether uri is one of the news vocabularies' namespaces (or none).
bool isNewsNamespace(std::string_view uri);

// The namespaces in force while a walk goes down and up the tree: enter each element on the way down
// and leave it on the way up, in the same order as a document's tags.
class NamespaceScope
{
public:
    // The scope inside element, from the declarations on it and on its ancestors.
    static NamespaceScope of(const pugi::xml_node &element);

    // Takes the declarations of element, and tells whether the element itself is of a news namespace.
    bool enter(const pugi::xml_node &element);
    void leave();

private:
    struct Binding
    {
        std::string_view prefix;
        std::string_view uri;
    };
    std::vector<Binding> m_bindings;
    // The default namespace inside an element, and whether it is a news one (worked out once, where it
    // is declared).
    struct Default
    {
        std::string_view uri;
        bool news = true;
    };
    std::vector<std::size_t> m_marks;   // m_bindings' size at each entered element
    std::vector<Default> m_defaults;    // the default namespace inside each entered element
};

// The first child element of node whose news name is name (see above); an empty node when none.
pugi::xml_node newsChild(const pugi::xml_node &node, std::string_view name);

// Each element below root (not root itself) in document order: enter(element) on the way down and
// leave(element) on the way up, without recursion, however deep the tree.
template <typename Enter, typename Leave>
void walkElements(const pugi::xml_node &root, Enter &&enter, Leave &&leave)
{
    pugi::xml_node current = root.first_child();
    while (current) {
        const bool element = current.type() == pugi::node_element;
        if (element)
            enter(current);
        if (element && current.first_child()) {
            current = current.first_child();
            continue;
        }
        for (;;) {
            if (current.type() == pugi::node_element)
                leave(current);
            if (current.next_sibling()) {
                current = current.next_sibling();
                break;
            }
            current = current.parent();
            if (!current || current == root) {
                current = pugi::xml_node();
                break;
            }
        }
    }
}

} // namespace xmlpath
