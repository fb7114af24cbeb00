#pragma once

#include <QString>

#include <pugixml.hpp>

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

} // namespace xmlpath
