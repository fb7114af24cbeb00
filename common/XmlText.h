#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string>

// All character data and CDATA below node, joined in document order. Walked without recursion: a
// document from outside may nest elements hundreds of thousands deep. When endsLine is given, it is asked
// of every element below node as the walk leaves it; a true answer adds CR LF after that element's text.
std::string gatherXmlText(const pugi::xml_node &node,
                          const std::function<bool(const pugi::xml_node &)> &endsLine = {});
