// NvXmlDom and NvXmlNode over pugixml. The document keeps one NvXmlNode per
// element and text, linked as a tree of their own: a node answers the same pointer
// every time, the pointers live as long as the document, and walking the tree
// costs no look-up. pugixml holds the names, attributes and texts.
#include "Clustrel/host/NvXml.h"

#include <pugixml.hpp>

#include <deque>

#include "Host/NvXml/NvXmlText.h"
#include "Host/NvXml/XmlSyntaxCheck.h"

namespace {

pugi::xml_node Handle(void* handle) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(handle)); }

bool IsText(pugi::xml_node node) { return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata; }

bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The parser writes names as given, so a name with a blank or a quote would make
// the text unreadable; such names are refused before they get in.
bool IsXmlName(char const* name) {
  if (!name || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char const* p = name + 1; *p; ++p)
    if (!IsNameChar(static_cast<unsigned char>(*p))) return false;
  return true;
}

struct StringWriter : pugi::xml_writer {
  Utf8String text;
  void write(void const* data, size_t size) override { text.append(static_cast<char const*>(data), size); }
};

}  // namespace

struct NvXmlDomData {
  pugi::xml_document document;
  std::deque<NvXmlNode> nodes;   // a deque keeps addresses when it grows
  NvXmlNode* root = nullptr;

  // A node for the parser node, appended to parent's children (none for the root).
  NvXmlNode* Add(pugi::xml_node node, NvXmlNode* parent) {
    NvXmlNode* added = &nodes.emplace_back(*this, node.internal_object(), node.type() == pugi::node_element);
    added->m_parent = parent;
    if (parent) {
      if (parent->m_lastChild)
        parent->m_lastChild->m_nextSibling = added;
      else
        parent->m_firstChild = added;
      parent->m_lastChild = added;
    }
    return added;
  }

  // Nodes for everything that was read, depth first so siblings keep their order.
  void AddReadTree() {
    auto element = document.document_element();
    root = Add(element, nullptr);
    std::vector<std::pair<pugi::xml_node, NvXmlNode*>> pending{{element, root}};
    while (!pending.empty()) {
      auto [node, wrapper] = pending.back();
      pending.pop_back();
      for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
          pending.emplace_back(child, Add(child, wrapper));
        else if (IsText(child))
          Add(child, wrapper);
      }
    }
  }

  bool Owns(NvXmlNode const* node) const { return node && node->m_owner == this; }
  static pugi::xml_node ParserNode(NvXmlNode const* node) { return Handle(node->m_handle); }

  // The text side (NvXmlText), kept here where the node's links are known.
  static std::vector<Utf8String> AttributeNames(NvXmlNode const& node) {
    std::vector<Utf8String> names;
    if (node.m_isElement)
      for (auto attribute : Handle(node.m_handle).attributes()) names.emplace_back(attribute.name());
    return names;
  }

  static Utf8String Content(NvXmlNode const& node) {
    if (!node.m_isElement) return Utf8String(Handle(node.m_handle).value());
    Utf8String text;
    for (NvXmlNode* child = node.m_firstChild; child; child = child->m_nextSibling)
      if (!child->m_isElement) text += Handle(child->m_handle).value();
    return text;
  }

  static void SetContent(NvXmlNode& node, char const* text) {
    if (!node.m_isElement) {
      Handle(node.m_handle).set_value(text ? text : "");
      return;
    }
    // The text children leave both trees; their nodes stay in the document's store,
    // no longer reachable.
    auto element = Handle(node.m_handle);
    NvXmlNode* child = node.m_firstChild;
    node.m_firstChild = node.m_lastChild = nullptr;
    while (child) {
      NvXmlNode* next = child->m_nextSibling;
      child->m_nextSibling = nullptr;
      if (child->m_isElement) {
        if (node.m_lastChild)
          node.m_lastChild->m_nextSibling = child;
        else
          node.m_firstChild = child;
        node.m_lastChild = child;
      } else {
        element.remove_child(Handle(child->m_handle));
      }
      child = next;
    }
    auto added = element.append_child(pugi::node_pcdata);
    added.set_value(text ? text : "");
    node.m_owner->Add(added, &node);
  }

  static NvXmlNode* AddText(NvXmlDom& dom, char const* text, NvXmlNode* parent) {
    if (!dom.m_data->Owns(parent) || parent->GetType() != NvXmlNodeType::Element) return nullptr;
    auto node = ParserNode(parent).append_child(pugi::node_pcdata);
    node.set_value(text ? text : "");
    return dom.m_data->Add(node, parent);
  }
};

namespace NvXmlText {

std::vector<Utf8String> AttributeNames(NvXmlNode const& node) { return NvXmlDomData::AttributeNames(node); }
Utf8String Content(NvXmlNode const& node) { return NvXmlDomData::Content(node); }
void SetContent(NvXmlNode& node, char const* text) { NvXmlDomData::SetContent(node, text); }
NvXmlNode* AddText(NvXmlDom& dom, char const* text, NvXmlNode* parent) { return NvXmlDomData::AddText(dom, text, parent); }

}  // namespace NvXmlText

Utf8String NvXmlNode::GetName() const { return m_isElement ? Utf8String(Handle(m_handle).name()) : Utf8String(); }

NvXmlStatus NvXmlNode::AddAttributeStringValue(char const* name, char const* value) {
  if (!m_isElement || !IsXmlName(name)) return NvXmlStatus::BadArgument;
  auto node = Handle(m_handle);
  auto attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value ? value : "");
  return NvXmlStatus::Success;
}

NvXmlStatus NvXmlNode::AddAttributeUInt64Value(char const* name, uint64_t value) {
  return AddAttributeStringValue(name, std::to_string(value).c_str());
}

NvXmlStatus NvXmlNode::GetAttributeStringValue(Utf8String& value, char const* name) const {
  if (!m_isElement || !name) return NvXmlStatus::BadArgument;
  auto attribute = Handle(m_handle).attribute(name);
  if (!attribute) return NvXmlStatus::NoSuchAttribute;
  value = attribute.value();
  return NvXmlStatus::Success;
}

NvXmlStatus NvXmlNode::GetAttributeUInt64Value(uint64_t& value, char const* name) const {
  if (!m_isElement || !name) return NvXmlStatus::BadArgument;
  auto attribute = Handle(m_handle).attribute(name);
  if (!attribute) return NvXmlStatus::NoSuchAttribute;
  char const* text = attribute.value();
  if (!*text) return NvXmlStatus::BadValue;
  uint64_t result = 0;
  for (char const* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return NvXmlStatus::BadValue;
    uint64_t digit = uint64_t(*p - '0');
    if (result > (UINT64_MAX - digit) / 10) return NvXmlStatus::BadValue;
    result = result * 10 + digit;
  }
  value = result;
  return NvXmlStatus::Success;
}

NvXmlDom::NvXmlDom() : m_data(std::make_unique<NvXmlDomData>()) {}
NvXmlDom::~NvXmlDom() = default;

RefCountedPtr<NvXmlDom> NvXmlDom::CreateEmpty() { return RefCountedPtr<NvXmlDom>(new NvXmlDom()); }

RefCountedPtr<NvXmlDom> NvXmlDom::CreateAndReadFromString(NvXmlStatus& status, char const* text, size_t length,
                                                          int /*options*/) {
  status = NvXmlStatus::ReadError;
  if (!text || !CheckXmlSyntax(std::string_view(text, length)).IsOk()) return nullptr;
  RefCountedPtr<NvXmlDom> dom(new NvXmlDom());
  // Line ends are kept as they are: the writer leaves a carriage return in text
  // unescaped, and reading it back must give the same text.
  unsigned const flags = pugi::parse_default & ~pugi::parse_eol;
  auto result = dom->m_data->document.load_buffer(text, length, flags, pugi::encoding_utf8);
  if (!result || !dom->m_data->document.document_element()) return nullptr;
  dom->m_data->AddReadTree();
  status = NvXmlStatus::Success;
  return dom;
}

NvXmlNode* NvXmlDom::AddNewElement(char const* name, char const* nameSpace, NvXmlNode* parent) {
  if (!IsXmlName(name)) return nullptr;
  NvXmlNode* added = nullptr;
  if (parent) {
    if (!m_data->Owns(parent) || parent->GetType() != NvXmlNodeType::Element) return nullptr;
    added = m_data->Add(NvXmlDomData::ParserNode(parent).append_child(name), parent);
  } else {
    if (m_data->root) return nullptr;
    added = m_data->root = m_data->Add(m_data->document.append_child(name), nullptr);
  }
  if (nameSpace && *nameSpace) added->AddAttributeStringValue("xmlns", nameSpace);
  return added;
}

NvXmlNode* NvXmlDom::GetRootElement() const { return m_data->root; }

Utf8String NvXmlDom::ToString(int options) const {
  unsigned flags = (options & TOSTRING_Indent) ? pugi::format_indent : pugi::format_raw;
  if (options & TOSTRING_NoDeclaration) flags |= pugi::format_no_declaration;
  StringWriter writer;
  m_data->document.save(writer, "  ", flags, pugi::encoding_utf8);
  return std::move(writer.text);
}
