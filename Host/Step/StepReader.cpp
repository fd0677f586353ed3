// The parser of ISO 10303-21 exchange files.
#include "Host/Step/StepReader.h"

#include <cstdint>

#include "Host/Step/StepStringDecoder.h"

namespace {
// Deeper nesting than real models use; stops a hostile file from exhausting the stack.
constexpr int MaxDepth = 100;
// Arena positions are 32-bit.
constexpr size_t MaxArena = UINT32_MAX - 1;
}  // namespace

// The arena must be chosen before parsing, since m_values and m_text start out null; header
// entities go to the file's own. The reader keeps references to all three arguments, which
// therefore have to outlive it.
StepReader::StepReader(StepInput& input, KeepType const& keep, StepFile& file)
    : m_lexer(input), m_keep(keep), m_file(file) {
  UseArena(true);
}

HostStatus StepReader::ReadFile(char const* path, KeepType const& keep, StepFile& file) {
  StepInput input(path);
  if (!input.IsOpen()) return HostStatus::Error(HostError::Io, std::string("cannot open ") + path);
  HostStatus read = Read(input, keep, file);
  // A failed read looks like the end of the input to the lexer, so the parser would blame a file
  // cut short. Testing this after Read lets the Io error replace that message.
  if (input.ReadFailed()) return HostStatus::Error(HostError::Io, std::string("reading ") + path + " failed");
  return read;
}

HostStatus StepReader::ReadText(std::string_view text, KeepType const& keep, StepFile& file) {
  StepInput input(text);
  return Read(input, keep, file);
}

// Nothing here empties the file object first: values, types and instance numbers are added to what
// it already holds, and a number it already knows counts as defined twice.
HostStatus StepReader::Read(StepInput& input, KeepType const& keep, StepFile& file) {
  StepReader reader(input, keep, file);
  if (reader.Parse()) return HostStatus::Ok();
  return HostStatus::Error(HostError::BadInput, reader.m_error);
}

// Returns false so that callers can return the call itself. The line is that of the last token
// read, and the first message stays.
bool StepReader::Fail(std::string const& message) {
  if (m_error.empty()) m_error = "line " + std::to_string(m_lexer.Line()) + ": " + message;
  return false;
}

bool StepReader::Unexpected(StepToken token, char const* expected) {
  if (token == StepToken::Error) return Fail(m_lexer.Message());
  if (token == StepToken::End) return Fail(std::string("the file ends where ") + expected + " should follow (is it cut short?)");
  return Fail(std::string("expected ") + expected + ", found " + StepLexer::Describe(token, m_lexer.Text()));
}

// The token is consumed whether it matches or not, so this cannot be used to look ahead.
bool StepReader::Expect(StepToken wanted, char const* what) {
  StepToken const token = m_lexer.Next();
  return token == wanted || Unexpected(token, what);
}

bool StepReader::ExpectKeyword(char const* keyword, char const* what) {
  StepToken const token = m_lexer.Next();
  return (token == StepToken::Keyword && m_lexer.Text() == keyword) || Unexpected(token, what);
}

// Parsing runs the same way for kept and dropped instances; only the target differs. The scratch
// arena is emptied on each switch to it, so it holds one dropped instance at a time and reuses its
// memory. With m_decode off, strings skip the decoder.
void StepReader::UseArena(bool keep) {
  if (keep) {
    m_values = &m_file.m_values;
    m_text = &m_file.m_text;
  } else {
    m_droppedValues.clear();
    m_droppedText.clear();
    m_values = &m_droppedValues;
    m_text = &m_droppedText;
  }
  m_decode = keep;
}

// Runs the sections in their fixed order, each step consuming its own closing ';'. Nothing after
// the final one is read.
bool StepReader::Parse() {
  StepToken const first = m_lexer.Next();
  if (first != StepToken::Keyword || m_lexer.Text() != "ISO-10303-21")
    return Fail("not an ISO 10303-21 file: it does not start with ISO-10303-21;");
  if (!Expect(StepToken::Semicolon, "';' after ISO-10303-21")) return false;
  if (!ExpectKeyword("HEADER", "HEADER;")) return false;
  if (!Expect(StepToken::Semicolon, "';' after HEADER")) return false;
  if (!ReadHeader()) return false;
  bool sawData = false;
  for (;;) {
    StepToken const token = m_lexer.Next();
    if (token == StepToken::Keyword && m_lexer.Text() == "DATA") {
      if (!ReadDataSection()) return false;
      sawData = true;
      continue;
    }
    if (token == StepToken::Keyword && m_lexer.Text() == "END-ISO-10303-21") {
      if (!sawData) return Fail("the file has no DATA section");
      return Expect(StepToken::Semicolon, "';' after END-ISO-10303-21");
    }
    return Unexpected(token, "DATA; or END-ISO-10303-21;");
  }
}

bool StepReader::ReadHeader() {
  for (;;) {
    StepToken const token = m_lexer.Next();
    if (token != StepToken::Keyword) return Unexpected(token, "a header entity or ENDSEC;");
    if (m_lexer.Text() == "ENDSEC") return Expect(StepToken::Semicolon, "';' after ENDSEC");
    StepInstance entity;
    // Line() moves on with each token, so it has to be taken before the '(' is read.
    entity.line = uint32_t(m_lexer.Line());
    entity.type = m_file.InternType(m_lexer.Text());
    if (!Expect(StepToken::Open, "'(' after the header entity name")) return false;
    if (!ReadList(0)) return false;
    // ReadList leaves one List node on the scratch stack. It is copied before the pop, and its run
    // in the arena becomes the entity's parameters.
    StepValue const list = m_scratch.back();
    m_scratch.pop_back();
    entity.firstParam = list.first;
    entity.paramCount = list.count;
    if (!Expect(StepToken::Semicolon, "';' after the header entity")) return false;
    m_file.m_header.push_back(entity);
  }
}

bool StepReader::ReadDataSection() {
  StepToken token = m_lexer.Next();
  if (token == StepToken::Open) {   // DATA('name', (schemas)); of later editions: read and dropped
    // The list is parsed into the scratch arena only to check its form and get past it. Its node
    // is then cleared from the stack and the file's arena put back.
    UseArena(false);
    if (!ReadList(0)) return false;
    m_scratch.clear();
    UseArena(true);
    token = m_lexer.Next();
  }
  if (token != StepToken::Semicolon) return Unexpected(token, "';' after DATA");
  for (;;) {
    token = m_lexer.Next();
    if (token == StepToken::Reference) {
      if (!ReadInstance(m_lexer.Number())) return false;
      continue;
    }
    if (token == StepToken::Keyword && m_lexer.Text() == "ENDSEC") return Expect(StepToken::Semicolon, "';' after ENDSEC");
    return Unexpected(token, "an instance (#n=...) or ENDSEC;");
  }
}

bool StepReader::ReadInstance(uint64_t id) {
  StepInstance instance;
  instance.id = id;
  instance.line = uint32_t(m_lexer.Line());
  if (!Expect(StepToken::Equals, "'=' after the instance number")) return false;
  StepToken const token = m_lexer.Next();
  bool keep = false;
  if (token == StepToken::Keyword) {
    instance.type = m_file.InternType(m_lexer.Text());
    // Recorded before the keep decision and for dropped instances too, so that references to them
    // do not count as dangling.
    if (!m_file.MarkDefined(id, instance.type)) return Fail("#" + std::to_string(id) + " is defined twice");
    // Type indexes also go to header entities, so they can skip ahead here: a first type of index
    // 3 resizes to 4 entries, with 0 to 2 left at -1.
    if (instance.type >= m_keepByType.size()) m_keepByType.resize(instance.type + 1, -1);
    // Text() still holds the entity name because no token has been read since. A null m_keep is
    // tested first, as calling an empty std::function throws.
    if (m_keepByType[instance.type] < 0) m_keepByType[instance.type] = !m_keep || m_keep(m_lexer.Text()) ? 1 : 0;
    keep = m_keepByType[instance.type] == 1;
    UseArena(keep);
    if (!Expect(StepToken::Open, "'(' after the entity name")) return false;
    if (!ReadList(0)) return false;
    StepValue const list = m_scratch.back();
    m_scratch.pop_back();
    instance.firstParam = list.first;
    instance.paramCount = list.count;
  } else if (token == StepToken::Open) {
    instance.type = m_file.InternType(std::string(StepFile::ComplexTypeName));
    if (!m_file.MarkDefined(id, instance.type)) return Fail("#" + std::to_string(id) + " is defined twice");
    keep = !m_keep || m_keep(StepFile::ComplexTypeName);
    UseArena(keep);
    if (!ReadComplexInstance(instance)) return false;
  } else {
    return Unexpected(token, "an entity name after '='");
  }
  if (!Expect(StepToken::Semicolon, "';' after the instance")) return false;
  // Counted only once the closing ';' is there, while InstanceCount() already rose in MarkDefined.
  ++m_file.m_typeCounts[instance.type];
  if (keep) {
    // Positions were cast to 32 bits while the values were stored. This turns an arena past that
    // limit into a failure before the instance can be looked up.
    if (m_file.m_values.size() > MaxArena || m_file.m_text.size() > MaxArena) return Fail("the file is too large to read");
    // The size is the position the instance is about to take, so this has to come before the
    // push_back.
    m_file.m_index.emplace(id, uint32_t(m_file.m_instances.size()));
    m_file.m_instances.push_back(instance);
  }
  UseArena(true);
  return true;
}

// Partial entities follow each other without commas, and ReadValue turns each into a Typed value.
// For #1=(A(1)B(2)); in an empty arena, 1 and 2 take positions 0 and 1, then the two Typed values
// 2 and 3, giving firstParam 2 and paramCount 2.
bool StepReader::ReadComplexInstance(StepInstance& instance) {
  size_t const mark = m_scratch.size();
  for (;;) {
    StepToken const token = m_lexer.Next();
    if (token == StepToken::Close) break;
    if (token != StepToken::Keyword) return Unexpected(token, "a partial entity or ')'");
    if (!ReadValue(token, 1)) return false;
  }
  if (m_scratch.size() == mark) return Fail("empty complex instance");
  StepValue const list = CloseRun(mark, StepKind::List);
  instance.firstParam = list.first;
  instance.paramCount = list.count;
  return true;
}

// Values wait on the scratch stack until their list closes, because nested lists write their own
// runs first and would split this one. For (1,(2,3)) in an empty arena, the inner run 2,3 goes to
// 0 and 1, and the outer run, 1 and the inner node, to 2 and 3. Nodes hold positions, so the arena
// may reallocate.
StepValue StepReader::CloseRun(size_t mark, StepKind kind) {
  StepValue node;
  node.kind = kind;
  node.first = uint32_t(m_values->size());
  node.count = uint32_t(m_scratch.size() - mark);
  m_values->insert(m_values->end(), m_scratch.begin() + std::ptrdiff_t(mark), m_scratch.end());
  m_scratch.resize(mark);
  return node;
}

bool StepReader::ReadList(int depth) {
  // The outermost list has depth 0 and each level adds one through ReadValue, so 101 nested levels
  // pass and the next one fails.
  if (depth > MaxDepth) return Fail("lists nested too deeply");
  size_t const mark = m_scratch.size();
  StepToken token = m_lexer.Next();
  if (token != StepToken::Close) {
    for (;;) {
      if (!ReadValue(token, depth)) return false;
      token = m_lexer.Next();
      if (token == StepToken::Close) break;
      if (token != StepToken::Comma) return Unexpected(token, "',' or ')'");
      // The token after a comma has to start a value, so (1,) fails in ReadValue at the ')', while
      // () is a valid list of count 0.
      token = m_lexer.Next();
    }
  }
  m_scratch.push_back(CloseRun(mark, StepKind::List));
  return true;
}

// Leaves exactly one node on the scratch stack when it succeeds; CloseRun counts on this to get
// the length of a list.
bool StepReader::ReadValue(StepToken token, int depth) {
  StepValue value;
  switch (token) {
    case StepToken::Dollar: value.kind = StepKind::Unset; break;
    case StepToken::Star: value.kind = StepKind::Derived; break;
    case StepToken::Integer:
      value.kind = StepKind::Integer;
      value.integer = m_lexer.Integer();
      break;
    case StepToken::Real:
      value.kind = StepKind::Real;
      value.real = m_lexer.Real();
      break;
    case StepToken::Reference:
      value.kind = StepKind::Reference;
      value.reference = m_lexer.Number();
      break;
    case StepToken::String:
    case StepToken::Enum:
    case StepToken::Binary: {
      value.kind = token == StepToken::String ? StepKind::String : token == StepToken::Enum ? StepKind::Enum : StepKind::Binary;
      // The start is taken before the text is appended, and the length below is the growth of the
      // pool from there.
      value.first = uint32_t(m_text->size());
      if (!m_decode) break;
      if (token == StepToken::String) {
        m_decoded.clear();
        HostStatus const decoded = StepStringDecoder::Decode(m_lexer.Text(), m_decoded);
        if (!decoded.IsOk()) return Fail(decoded.Message());
        m_text->append(m_decoded);
      } else {
        m_text->append(m_lexer.Text());
      }
      value.count = uint32_t(m_text->size() - value.first);
      break;
    }
    case StepToken::Open:
      // ReadList has already pushed the node, so returning here avoids the push at the end.
      return ReadList(depth + 1);
    case StepToken::Keyword: {
      // A copy is needed, because reading the arguments overwrites the lexer's text.
      std::string const name = m_lexer.Text();
      if (!Expect(StepToken::Open, "'(' after a type name")) return false;
      if (!ReadList(depth + 1)) return false;
      value = m_scratch.back();
      m_scratch.pop_back();
      // The list node is reused: first and count still point at the arguments, and only the kind
      // changes. The name goes into the pool after their text, so IFCLABEL('a') in an empty pool
      // puts a at 0 and the name at offset 1, length 8.
      value.kind = StepKind::Typed;
      value.typeName.offset = uint32_t(m_text->size());
      value.typeName.length = uint32_t(name.size());
      m_text->append(name);
      break;
    }
    default:
      return Unexpected(token, "a value");
  }
  m_scratch.push_back(value);
  return true;
}
