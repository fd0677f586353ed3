// Reading a session's output lines with rapidjson's event reader: it checks the
// syntax and sees the top object's names, and nothing is allocated per value.
#include "proof/fuzzing/AnswerLines.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string_view>

#include "Host/Util/JsonText.h"

namespace FuzzHarness {

namespace {

// Follows the nesting (as deep as the host's reader takes it) and notes a
// "notification" name in the top object.
struct LineReader : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LineReader> {
  int depth = 0;
  bool topIsObject = false;
  bool notification = false;

  bool Open(bool object) {
    if (depth == 0) topIsObject = object;
    return ++depth <= JsonText::MaxNesting;
  }
  bool StartObject() { return Open(true); }
  bool StartArray() { return Open(false); }
  bool EndObject(rapidjson::SizeType) { return --depth, true; }
  bool EndArray(rapidjson::SizeType) { return --depth, true; }
  bool Key(char const* name, rapidjson::SizeType length, bool) {
    if (depth == 1 && topIsObject && std::string_view(name, length) == "notification") notification = true;
    return true;
  }
};

}  // namespace

size_t CountAnswers(std::string const& output, std::string& broken) {
  size_t answers = 0;
  std::string_view rest = output;
  rapidjson::Reader reader;
  while (!rest.empty()) {
    size_t const end = rest.find('\n');
    std::string_view const line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // The reader takes a NUL for the end of its text.
    bool const hasNul = line.find('\0') != std::string_view::npos;
    rapidjson::MemoryStream stream(line.data(), line.size());
    LineReader read;
    if (hasNul || !reader.Parse<rapidjson::kParseIterativeFlag>(stream, read)) {
      broken = "an output line is not JSON: " + std::string(line.substr(0, 200));
      return answers;
    }
    if (!read.notification) ++answers;
  }
  return answers;
}

}  // namespace FuzzHarness
