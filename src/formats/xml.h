// A small XML reader for CubicSDR's bookmark file: elements, attributes
// and text, each with where it stands in the bytes, so that a merge can
// replace some elements and keep every other byte as it was.  No DTD, no
// namespaces: CubicSDR writes neither.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace formats {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // values with their entities resolved
  std::string text;                                             // the character data directly inside, entities resolved
  std::vector<std::unique_ptr<XmlElement>> children;
  std::size_t begin = 0;          // of its "<"
  std::size_t end = 0;            // past its closing ">"
  std::size_t content_begin = 0;  // past the start tag's ">"; == content_end for "<x />"
  std::size_t content_end = 0;    // of the end tag's "<"
  int line = 1;                   // of its "<"
  bool empty_tag = false;         // written as "<x />"

  // The first child of that name, or nullptr.
  const XmlElement* child(std::string_view child_name) const;
  // An attribute's value; nullptr when it has none of that name.
  const std::string* attribute(std::string_view attribute_name) const;
};

struct XmlDocument {
  std::unique_ptr<XmlElement> root;  // nullptr when the bytes did not parse
  std::string error;                 // why not
  int error_line = 0;
};

// Parses a whole document: an optional XML declaration, comments and
// processing instructions around one root element.
XmlDocument parse_xml(std::string_view bytes);

// Text for an XML element's content or an attribute value in quotes: &, <,
// > and " as entities.
std::string xml_escape(std::string_view text);

}  // namespace formats
