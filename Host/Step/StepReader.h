// One pass over an ISO 10303-21 file: the ISO-10303-21 line, the HEADER
// section, one or more DATA sections and END-ISO-10303-21. Every instance is
// parsed (so a malformed one anywhere is reported), but only those whose
// entity type the caller asks for are stored; the rest cost a bit in a bitmap.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Step/StepFile.h"
#include "Host/Step/StepLexer.h"
#include "Host/Util/HostStatus.h"

class StepReader {
 public:
  // Asked once per entity type name (upper-case): keep its instances?
  using KeepType = std::function<bool(std::string_view typeName)>;

  // Fill `file` from a path or from text. A null `keep` keeps everything.
  // A BadInput failure "line N: what is wrong" for a file that is not STEP, is
  // cut short, or holds a malformed or repeated instance (an Io failure for a file
  // that cannot be opened or read); `file` then holds what was read before the
  // fault and must not be used.
  static HostStatus ReadFile(char const* path, KeepType const& keep, StepFile& file);
  static HostStatus ReadText(std::string_view text, KeepType const& keep, StepFile& file);
  static HostStatus Read(StepInput& input, KeepType const& keep, StepFile& file);

 private:
  StepReader(StepInput& input, KeepType const& keep, StepFile& file);

  bool Parse();
  bool ReadHeader();
  bool ReadDataSection();
  bool ReadInstance(uint64_t id);
  bool ReadComplexInstance(StepInstance& instance);
  // Parses a parenthesised parameter list whose '(' was just read; its values
  // end up in the current arena and the list node on the scratch stack.
  bool ReadList(int depth);
  bool ReadValue(StepToken token, int depth);
  bool Expect(StepToken wanted, char const* what);
  bool ExpectKeyword(char const* keyword, char const* what);
  bool Fail(std::string const& message);
  bool Unexpected(StepToken token, char const* expected);
  void UseArena(bool keep);
  // Moves the scratch values from `mark` on into the arena as one run.
  StepValue CloseRun(size_t mark, StepKind kind);

  StepLexer m_lexer;
  KeepType const& m_keep;
  StepFile& m_file;
  std::string m_error;

  // Decisions of m_keep by type index: -1 not asked yet.
  std::vector<signed char> m_keepByType;
  // The arena values go to: the file's for kept instances, a scratch one otherwise.
  std::vector<StepValue>* m_values = nullptr;
  std::string* m_text = nullptr;
  bool m_decode = true;
  std::vector<StepValue> m_droppedValues;
  std::string m_droppedText;
  std::vector<StepValue> m_scratch;
  std::string m_decoded;
};
