// The text side of the host's XML documents, which only the host uses: text
// nodes, an element's text and its attribute names.
#pragma once

#include <vector>

#include "Clustrel/host/NvXml.h"

namespace NvXmlText {

// Attribute names in document order; none for a text node.
std::vector<Utf8String> AttributeNames(NvXmlNode const& node);
// An element's text: its text children joined; a text node's own text.
Utf8String Content(NvXmlNode const& node);
// Replaces an element's text children by one text node (its child elements stay;
// pointers to the removed text nodes must not be used again), or a text node's text.
void SetContent(NvXmlNode& node, char const* text);
// Adds a text node as the last child of parent; null when parent is not an element of dom.
NvXmlNode* AddText(NvXmlDom& dom, char const* text, NvXmlNode* parent);

}  // namespace NvXmlText
