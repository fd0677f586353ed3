// The host's XML documents: a small DOM of elements, attributes and text that is
// built in memory, turned into text and read back from text. Nodes belong to their
// document: the pointers handed out stay valid while the document lives, and the
// same node always answers the same pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Clustrel/host/KynTypes.h"

enum class NvXmlStatus {
  Success = 0,
  ReadError,        // the text is not well-formed XML
  NoSuchAttribute,  // the element has no attribute of that name
  BadValue,         // the attribute's text is not the kind of value asked for
  BadArgument,      // not a valid XML name, no parent, a second document element ...
};

enum class NvXmlNodeType {
  Any = 0,   // elements and text nodes alike
  Element,
  Text,
};

class NvXmlDom;
struct NvXmlDomData;

class NvXmlNode {
 public:
  // Nodes are made by their document; NvXmlDomData is known to the host only.
  NvXmlNode(NvXmlDomData& owner, void* handle, bool isElement)
      : m_owner(&owner), m_handle(handle), m_isElement(isElement) {}
  NvXmlNode(NvXmlNode const&) = delete;
  NvXmlNode& operator=(NvXmlNode const&) = delete;

  NvXmlNodeType GetType() const { return m_isElement ? NvXmlNodeType::Element : NvXmlNodeType::Text; }
  // The element's name; empty for a text node.
  Utf8String GetName() const;
  // The enclosing element; null for the document element.
  NvXmlNode* GetParent() const { return m_parent; }
  // Children and siblings of the given type in document order; null when none.
  // Comments and processing instructions are not nodes here.
  NvXmlNode* GetFirstChild(NvXmlNodeType type) const { return Matching(m_firstChild, type); }
  NvXmlNode* GetNextSibling(NvXmlNodeType type) const { return Matching(m_nextSibling, type); }

  // Sets the attribute, adding it after the existing ones when it is new.
  // BadArgument for a name that is not an XML name or on a text node.
  NvXmlStatus AddAttributeStringValue(char const* name, char const* value);
  // Written as decimal digits, 0 to 18446744073709551615.
  NvXmlStatus AddAttributeUInt64Value(char const* name, uint64_t value);
  // value is changed only on Success. NoSuchAttribute when the attribute is absent.
  NvXmlStatus GetAttributeStringValue(Utf8String& value, char const* name) const;
  // Reads decimal digits only (no sign, no blanks); BadValue for anything else or
  // a number above the 64-bit range.
  NvXmlStatus GetAttributeUInt64Value(uint64_t& value, char const* name) const;

 private:
  friend struct NvXmlDomData;
  static NvXmlNode* Matching(NvXmlNode* from, NvXmlNodeType type) {
    while (from && type != NvXmlNodeType::Any && from->GetType() != type) from = from->m_nextSibling;
    return from;
  }

  NvXmlDomData* m_owner;
  void* m_handle;   // the parser's node
  bool m_isElement;
  // The elements and texts of the document as a tree of their own, so that walking
  // it needs no look-up from parser nodes to these.
  NvXmlNode* m_parent = nullptr;
  NvXmlNode* m_firstChild = nullptr;
  NvXmlNode* m_lastChild = nullptr;
  NvXmlNode* m_nextSibling = nullptr;
};

class NvXmlDom : public RefCountedBase {
 public:
  // Options of ToString; 0 writes the declaration and no indentation.
  static constexpr int TOSTRING_Indent = 1;
  static constexpr int TOSTRING_NoDeclaration = 2;

  // A document without elements.
  static RefCountedPtr<NvXmlDom> CreateEmpty();
  // Reads length bytes of text (UTF-8). Null and status ReadError when the text is
  // not well-formed: one document element, closed tags, quoted attributes without
  // repeats, and only the five predefined or numeric character references.
  // options is reserved; pass 0.
  static RefCountedPtr<NvXmlDom> CreateAndReadFromString(NvXmlStatus& status, char const* text, size_t length,
                                                         int options = 0);

  ~NvXmlDom() override;
  NvXmlDom(NvXmlDom const&) = delete;
  NvXmlDom& operator=(NvXmlDom const&) = delete;

  // Adds an element named `name` as the last child of parent, or as the document
  // element when parent is null. A non-empty nameSpace becomes the element's
  // "xmlns" attribute. Null for an invalid name, a parent of another document or a
  // text node, or a second document element.
  NvXmlNode* AddNewElement(char const* name, char const* nameSpace, NvXmlNode* parent);
  // The document element; null while there is none.
  NvXmlNode* GetRootElement() const;
  // The document as text; every attribute value and text is escaped, so the text
  // reads back to the same document.
  Utf8String ToString(int options) const;

 private:
  friend struct NvXmlDomData;
  NvXmlDom();
  std::unique_ptr<NvXmlDomData> m_data;
};
