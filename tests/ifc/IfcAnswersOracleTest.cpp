// The shared sample models imported into projects: seeded random advanced
// queries and generated trees drawn by the host, each checked against SQL over
// the project file. json_extract over the Aspect table says what every element
// holds; a small evaluator written apart from the engine says what a query
// must find and under which labels a tree must file each element. Every
// disagreement is reported with its query or tree. Skipped when shared/data is
// absent.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "Host/Ifc/IfcProjectFile.h"
#include "Host/KynClientFx/HostLogging.h"
#include "StepTexts.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

// Imports sample models into project files, puts random questions to a host session and compares
// its answers with ones worked out separately. ProjectFileSql reads the stored values over its own
// connection, and Finds and LabelOf turn them into the expected elements and label paths.
// RandomQuery and RandomLevels draw the questions from names and values the file holds, seeded per
// model. Send passes a request to the session as a JSON line, Placed flattens the returned nodes
// into a map from element id to label path, and Differences compares that with the expected map.
constexpr int QueriesPerModel = 100;
constexpr int TreesPerModel = 15;

// One property of one element as SQL reads it from the project file.
struct Stored {
  enum class Kind { Missing, Bool, Number, Text };
  // Kept apart from kind: an element with the aspect but without the property is filed under "Not
  // specified", while one without the aspect stands ungrouped.
  bool hasAspect = false;  // the element has an aspect of the class at all
  Kind kind = Kind::Missing;
  std::string text;   // Text: the text; Number: its JSON text
  double number = 0;  // Number: read exactly from the JSON text; Bool: 0 or 1
};

using Column = std::vector<std::pair<int64_t, Stored>>;  // element id -> value, in id order

// Read-only SQL over the project file, apart from the host's own database layer.
class ProjectFileSql {
 public:
  explicit ProjectFileSql(std::string const& path) {
    sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
  }
  ~ProjectFileSql() { sqlite3_close(m_db); }

  // The elements of the construction class and the classes derived from it,
  // each with the property of its aspect of the design class.
  Column Values(std::string const& elementClass, std::string const& aspectClass, std::string const& property) const {
    // The recursive part gathers the class and its descendants. The LEFT JOIN keeps elements that
    // have no aspect, with a.Id null. The order by element id matters to the tree test, which
    // reads several columns side by side by row number.
    static constexpr char const* Sql = R"sql(
      WITH RECURSIVE owners(Id) AS (
        SELECT c.Id FROM Class c JOIN Schema s ON s.Id = c.SchemaId
         WHERE s.Name = 'ConstructionPlanning' AND c.Name = ?1
        UNION SELECT c.Id FROM Class c JOIN owners o ON c.BaseClassId = o.Id)
      SELECT e.Id, a.Id IS NOT NULL, json_type(a.Properties, ?3), json_extract(a.Properties, ?3), a.Properties -> ?3
        FROM Element e LEFT JOIN Aspect a ON a.ElementId = e.Id AND a.ClassId =
             (SELECT c.Id FROM Class c JOIN Schema s ON s.Id = c.SchemaId
               WHERE s.Name = 'voDesignData' AND c.Name = ?2)
       WHERE e.ClassId IN owners ORDER BY e.Id)sql";
    Column column;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db, Sql, -1, &statement, nullptr)) << sqlite3_errmsg(m_db);
    // The quotes make the whole name one key, so a name with a dot, say Net.Area, becomes
    // $."Net.Area" and is not taken as two steps.
    std::string const path = "$.\"" + property + "\"";
    // Parameters are numbered from 1, while the result columns read below are numbered from 0.
    sqlite3_bind_text(statement, 1, elementClass.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, aspectClass.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, path.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      Stored value;
      value.hasAspect = sqlite3_column_int(statement, 1) != 0;
      // A missing property gives SQL NULL, which Text turns into an empty string. That, a JSON
      // null, an array and an object match no branch below and stay Missing.
      std::string const type = Text(statement, 2);
      if (type == "true" || type == "false") {
        value.kind = Stored::Kind::Bool;
        value.number = type == "true" ? 1 : 0;
        value.text = type;
      } else if (type == "integer" || type == "real") {
        value.kind = Stored::Kind::Number;
        // Column 4 is the JSON text itself, so strtod works from the written digits. Texts come
        // from column 3 instead, because the JSON form would carry quotes and escapes.
        value.text = Text(statement, 4);
        value.number = std::strtod(value.text.c_str(), nullptr);
      } else if (type == "text") {
        value.kind = Stored::Kind::Text;
        value.text = Text(statement, 3);
      }
      column.emplace_back(sqlite3_column_int64(statement, 0), std::move(value));
    }
    sqlite3_finalize(statement);
    return column;
  }

  // The property names the aspects of the class hold.
  std::vector<std::string> PropertyNames(std::string const& aspectClass) const {
    // The order is part of the test: names are picked by a random index, so the same seed gives
    // the same names only if the list is sorted the same way.
    static constexpr char const* Sql = R"sql(
      SELECT DISTINCT j.key FROM Aspect a, json_each(a.Properties) j
       WHERE a.ClassId = (SELECT c.Id FROM Class c JOIN Schema s ON s.Id = c.SchemaId
                           WHERE s.Name = 'voDesignData' AND c.Name = ?1)
       ORDER BY j.key)sql";
    std::vector<std::string> names;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db, Sql, -1, &statement, nullptr)) << sqlite3_errmsg(m_db);
    sqlite3_bind_text(statement, 1, aspectClass.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) names.push_back(Text(statement, 0));
    sqlite3_finalize(statement);
    return names;
  }

 private:
  static std::string Text(sqlite3_stmt* statement, int column) {
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
    // The byte count is asked for after the text, so it is the length of the UTF-8 form, and a NUL
    // inside the text is kept. SQL NULL becomes an empty string.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
  }

  sqlite3* m_db = nullptr;
};

// --- What the answers must be, written apart from the engine ---------------

// A decimal number written as text: blanks around, a sign, digits, a point, an exponent.
bool IsNumberText(std::string const& text, double& out) {
  // Takes "5.", ".5" and " 1e3 ". Refuses "", "1,5", "0x10" and "inf", although strtod by itself
  // would read the last two.
  static std::regex const number(R"(^[ \t]*[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*$)");
  if (!std::regex_match(text, number)) return false;
  // Leading blanks go first so that the sign is at index 0; trailing ones can stay, since strtod
  // stops there.
  std::string digits = text.substr(text.find_first_not_of(" \t"));
  if (digits[0] == '+') digits.erase(0, 1);
  out = std::strtod(digits.c_str(), nullptr);
  return true;
}

// The shortest decimal that reads back as x; plain from 1e-6 up to 1e21.
std::string ShortestText(double x) {
  char buffer[64];
  int precision = 1;
  // Tries 1 to 16 significant digits and takes the first that reads back as x. Seventeen are
  // enough for any finite double, so that last step needs no test. 0.1 stops at one digit.
  for (; precision < 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, x);
    if (std::strtod(buffer, nullptr) == x) break;
  }
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, x);
  std::string const scientific = buffer;
  bool const negative = scientific[0] == '-';
  // The significant digits without sign and point: 1234.5 is printed as 1.2345e+03, which gives
  // "12345" and exponent 3.
  std::string digits;
  size_t const e = scientific.find('e');
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (scientific[i] != '.') digits += scientific[i];
  int const exponent = std::atoi(scientific.c_str() + e + 1);
  double const magnitude = std::fabs(x);
  std::string out = negative ? "-" : "";
  // Zero lies below the plain range and would otherwise come out as "0e+00". Negative zero leaves
  // here as well, without its sign.
  if (x == 0) return "0";
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    if (exponent >= 0) {
      // The whole part has exponent + 1 digits: "12345" with exponent 3 splits into 1234 and 5.
      // When the digits run out, zeros fill up: 1500 has digits "15" and exponent 3, so two zeros
      // are added.
      std::string whole = digits.substr(0, std::min<size_t>(digits.size(), exponent + 1));
      whole.append(exponent + 1 > static_cast<int>(digits.size()) ? exponent + 1 - digits.size() : 0, '0');
      std::string const fraction = static_cast<int>(digits.size()) > exponent + 1 ? digits.substr(exponent + 1) : "";
      return out + whole + (fraction.empty() ? "" : "." + fraction);
    }
    // 0.00025 has digits "25" and exponent -4, so three zeros follow the point.
    return out + "0." + std::string(-exponent - 1, '0') + digits;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char exponentText[16];
  // The exponent has a sign and at least two digits: 2.5e-7 becomes "2.5e-07" and 1e21 becomes
  // "1e+21".
  std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exponentText;
}

// What a value looks like as text: in a label, or where a pattern meets it.
std::string TextOf(Stored const& value) {
  // Built from the number, not from its stored text, so 2.50 and 2.5 look the same.
  if (value.kind == Stored::Kind::Number) return ShortestText(value.number);
  return value.text;
}

// Missing and empty have labels of their own, so the two cases cannot fall into one group.
std::string LabelOf(Stored const& value) {
  if (value.kind == Stored::Kind::Missing) return "Not specified";
  if (value.kind == Stored::Kind::Text && value.text.empty()) return "(empty text)";
  return TextOf(value);
}

// Code points with Unicode simple case folding.
std::vector<UChar32> Folded(std::string const& text) {
  icu::UnicodeString const unicode = icu::UnicodeString::fromUTF8(text);
  std::vector<UChar32> out;
  // Steps by code point, so a character outside the basic plane counts as one for "_". Simple
  // folding maps one code point to one: a sharp s stays a single character and does not equal
  // "ss".
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
    out.push_back(u_foldCase(unicode.char32At(i), U_FOLD_CASE_DEFAULT));
  return out;
}

// like: % any run, _ one character, \ takes the next one literally.
bool LikeMatches(std::string const& text, std::string const& pattern) {
  struct Token {
    int kind;  // 0 literal, 1 one character, 2 any run
    UChar32 c;
  };
  std::vector<Token> tokens;
  std::vector<UChar32> const p = Folded(pattern);
  for (size_t i = 0; i < p.size(); ++i) {
    // A backslash at the very end has nothing to escape and falls through to the other branch as a
    // literal.
    if (p[i] == '\\' && i + 1 < p.size()) {
      tokens.push_back({0, p[++i]});
    } else {
      tokens.push_back({p[i] == '%' ? 2 : p[i] == '_' ? 1 : 0, p[i]});
    }
  }
  std::vector<UChar32> const t = Folded(text);
  // can[j]: the first i characters of text match the first j tokens.
  std::vector<bool> can(tokens.size() + 1, false);
  can[0] = true;
  // Leading % tokens match an empty run, so the states behind them are open before the first
  // character is read.
  for (size_t j = 1; j <= tokens.size() && tokens[j - 1].kind == 2; ++j) can[j] = true;
  for (UChar32 c : t) {
    // next[0] stays false: once a character is read, the empty pattern no longer matches, which
    // ties the match to the start of the text.
    std::vector<bool> next(tokens.size() + 1, false);
    for (size_t j = 1; j <= tokens.size(); ++j) {
      Token const& token = tokens[j - 1];
      // A run can take this character too (can[j]), begin with it (can[j - 1]), or be empty behind
      // a token that just took it (next[j - 1]). For "ab" against "a%", the "a" opens states 1 and
      // 2, and the "b" keeps state 2, so it matches.
      if (token.kind == 2)
        next[j] = can[j] || next[j - 1] || can[j - 1];
      else
        next[j] = can[j - 1] && (token.kind == 1 || token.c == c);
    }
    can = std::move(next);
  }
  return can[tokens.size()];
}

bool Contains(std::string const& text, std::string const& part, bool prefixOnly) {
  std::vector<UChar32> const t = Folded(text), p = Folded(part);
  if (p.size() > t.size()) return false;
  // An empty part is found at position 0 of any text, even an empty one. With prefixOnly, the
  // search gives up after position 0.
  for (size_t at = 0; at + p.size() <= t.size(); ++at) {
    if (std::equal(p.begin(), p.end(), t.begin() + at)) return true;
    if (prefixOnly) return false;
  }
  return false;
}

// Three-way comparison of a stored value with a query value; false when they
// cannot be compared (a text that is no number against a number).
bool Compare(Stored const& stored, Json::Value const& value, int& order) {
  auto sign = [](double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); };
  double x = stored.number, y = 0;
  bool storedNumber = stored.kind == Stored::Kind::Number || stored.kind == Stored::Kind::Bool;
  bool valueNumber = value.isNumeric() || value.isBool();
  if (valueNumber) y = value.isBool() ? (value.asBool() ? 1 : 0) : value.asDouble();
  // A text is read as a number only when the other side is one. A stored "10" is greater than the
  // number 9, but against the text "9" both stay text and "10" sorts first.
  if (valueNumber && !storedNumber && stored.kind == Stored::Kind::Text) storedNumber = IsNumberText(stored.text, x);
  if (storedNumber && !valueNumber && value.isString()) valueNumber = IsNumberText(value.asString(), y);
  if (storedNumber && valueNumber) {
    order = sign(x - y);
    return true;
  }
  bool const storedIsNumber = stored.kind == Stored::Kind::Number, valueIsNumber = value.isNumeric() && !value.isBool();
  // Reached when one side is a number and the other a text that is none. A stored Bool is let
  // through, so it can still equal the text "true" below.
  if ((storedIsNumber && value.isString()) || (stored.kind == Stored::Kind::Text && valueIsNumber)) return false;
  // Compares bytes, so case counts here, unlike in the pattern operators, which fold it.
  std::string const a = TextOf(stored), b = value.isBool() ? (value.asBool() ? "true" : "false") : value.asString();
  order = a < b ? -1 : (a > b ? 1 : 0);
  return true;
}

struct Query {
  // The owner class serves the SQL side only and is not sent to the host. The value stays null for
  // IsNull and IsNotNull, and is then left out of the request.
  std::string aspectClass, ownerClass, property, op;
  Json::Value value;
};

// An element without the aspect counts as missing here, just like one whose aspect lacks the
// property.
bool Finds(Query const& q, Stored const& stored) {
  bool const missing = stored.kind == Stored::Kind::Missing;
  if (q.op == "IsNull") return missing;
  if (q.op == "IsNotNull") return !missing;
  // A missing value meets NotEqual and, of the operators left at this point, no other.
  if (missing) return q.op == "NotEqual";
  std::string const valueText = q.value.isString() ? q.value.asString() : ShortestText(q.value.asDouble());
  if (q.op == "Like") return LikeMatches(TextOf(stored), valueText);
  if (q.op == "Contains") return Contains(TextOf(stored), valueText, false);
  if (q.op == "StartsWith") return Contains(TextOf(stored), valueText, true);
  int order = 0;
  // Values that cannot be compared are unequal but neither less nor greater: "steel" against 5 is
  // found by NotEqual alone.
  if (!Compare(stored, q.value, order)) return q.op == "NotEqual";
  if (q.op == "Equal") return order == 0;
  if (q.op == "NotEqual") return order != 0;
  if (q.op == "Less") return order < 0;
  if (q.op == "Greater") return order > 0;
  if (q.op == "LessOrEqual") return order <= 0;
  return order >= 0;  // GreaterOrEqual
}

// --- Random queries and trees ----------------------------------------------

struct AspectClass {
  char const* name;
  char const* owner;
};
// Rows are drawn evenly, so the repeats give the part class four chances in six. Repeated rows
// must name the same owner, because OwnerOf takes the first match.
constexpr AspectClass AspectClasses[] = {
    {"ConstructionPartInfo", "ConstructionPart"},
    {"ConstructionPartInfo", "ConstructionPart"},
    {"ConstructionPartInfo", "ConstructionPart"},
    {"ConstructionPartInfo", "ConstructionPart"},
    {"SystemComponentAssemblyInfo", "ConstructionAssembly"},
    {"ConstructionComponentAssemblyInfo", "ConstructionAssembly"},
};

// Property names a query can carry: the JSON path of the SQL side cannot hold a double quote.
bool Usable(std::string const& name) { return name.find('"') == std::string::npos; }

class Random {
 public:
  explicit Random(uint32_t seed) : m_engine(seed) {}
  // n must be at least 1, since n - 1 would wrap around at 0. The engine's numbers are fixed by
  // the C++ standard but the distribution's are not, so a seed may give other queries with another
  // standard library. An added draw shifts all draws after it.
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_engine); }
  bool OneIn(size_t n) { return Below(n) == 0; }

 private:
  std::mt19937 m_engine;
};

// A piece of a text, cut at character boundaries.
std::string Piece(std::string const& text, Random& random, bool prefix) {
  icu::UnicodeString const unicode = icu::UnicodeString::fromUTF8(text);
  int32_t const length = unicode.countChar32();
  if (length == 0) return "";
  // Begin and count are in code points, and moveIndex32 turns them into offsets. With length 5 and
  // begin 3, count is 1 or 2, so a piece is never empty and never runs past the end.
  int32_t const begin = prefix ? 0 : static_cast<int32_t>(random.Below(length));
  int32_t const count = 1 + static_cast<int32_t>(random.Below(length - begin));
  icu::UnicodeString piece = unicode.tempSubString(unicode.moveIndex32(0, begin));
  piece = piece.tempSubString(0, piece.moveIndex32(0, count));
  // Lower case is applied last and wins when both come up. Upper-casing can change the text for
  // good, as a sharp s becomes SS, so the seed value itself may no longer match; the evaluator
  // decides that case as well.
  if (random.OneIn(3)) piece.toUpper();
  if (random.OneIn(4)) piece.toLower();
  std::string out;
  piece.toUTF8String(out);
  return out;
}

// A like pattern that the text matches, or nearly: a character made _, a run
// made %, the wildcards of the text escaped, the case changed.
std::string PatternFor(std::string const& text, Random& random) {
  std::string escaped;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  // The cut can fall between a backslash and its character. "50%" is escaped as 50\%, and a piece
  // of it may start with a live % or end in a lone backslash, which then makes a % added below
  // literal.
  std::string pattern = Piece(escaped, random, random.OneIn(2));
  if (random.OneIn(2)) pattern = "%" + pattern;
  if (random.OneIn(2)) pattern += "%";
  if (!pattern.empty() && random.OneIn(3)) pattern[random.Below(pattern.size())] = '_';
  return pattern;
}

Json::Value AsJson(Stored const& value) {
  if (value.kind == Stored::Kind::Bool) return Json::Value(value.number != 0);
  if (value.kind == Stored::Kind::Number) {
    // Whole numbers are sent as integers while they are below 9e15, just under 2^53, up to which a
    // double holds them exactly. "7" goes out as an integer and "7.0" as a real.
    if (value.text.find_first_of(".eE") == std::string::npos && std::fabs(value.number) < 9e15)
      return Json::Value(Json::Int64(value.number));
    return Json::Value(value.number);
  }
  return Json::Value(value.text);
}

Query RandomQuery(ProjectFileSql const& sql, std::map<std::string, std::vector<std::string>> const& names,
                  Random& random) {
  static char const* const Operators[] = {"Equal",   "NotEqual", "Less",       "Greater", "LessOrEqual", "GreaterOrEqual",
                                          "Like",    "Contains", "StartsWith", "IsNull",  "IsNotNull"};
  Query q;
  // Draws again until a class with property names comes up, so at least one class must have some.
  do {
    AspectClass const& cls = AspectClasses[random.Below(std::size(AspectClasses))];
    q.aspectClass = cls.name;
    q.ownerClass = cls.owner;
  } while (names.at(q.aspectClass).empty());
  std::vector<std::string> const& candidates = names.at(q.aspectClass);
  q.property = candidates[random.Below(candidates.size())];
  q.op = Operators[random.Below(std::size(Operators))];
  Column const column = sql.Values(q.ownerClass, q.aspectClass, q.property);
  // Points into column, which must stay unchanged while held and seed are in use.
  std::vector<Stored const*> held;
  for (auto const& [id, value] : column)
    if (value.kind != Stored::Kind::Missing) held.push_back(&value);
  // Names come from the aspects of any element, so the owner's elements may hold no value for this
  // one. There is nothing to compare with then, and the operator is swapped for a null test.
  if (q.op == "IsNull" || q.op == "IsNotNull" || held.empty()) {
    if (held.empty()) q.op = random.OneIn(2) ? "IsNull" : "IsNotNull";
    return q;
  }
  Stored const& seed = *held[random.Below(held.size())];
  double number = 0;
  if (q.op == "Like") {
    q.value = PatternFor(TextOf(seed), random);
  } else if (q.op == "Contains" || q.op == "StartsWith") {
    q.value = Piece(TextOf(seed), random, q.op == "StartsWith");
  } else if (seed.kind == Stored::Kind::Text && IsNumberText(seed.text, number) && random.OneIn(2)) {
    q.value = number;  // a number against numbers written as text
  } else {
    q.value = AsJson(seed);
  }
  return q;
}

struct Level {
  std::string aspectClass, property;
};

// The result is never empty, which the caller needs for levels.front(): the first level uses a
// class known to have names. Later levels of a class without names are dropped, so there may be
// fewer than drawn.
std::vector<Level> RandomLevels(std::map<std::string, std::vector<std::string>> const& names, Random& random) {
  std::vector<Level> levels;
  size_t const count = 1 + random.Below(3);
  AspectClass first;
  do first = AspectClasses[random.Below(std::size(AspectClasses))];
  while (names.at(first.name).empty());
  for (size_t i = 0; i < count; ++i) {
    // Mostly the first level's class; now and then another (a part's level of an assembly class).
    std::string cls = first.name;
    if (i > 0 && random.OneIn(3)) cls = AspectClasses[random.Below(std::size(AspectClasses))].name;
    std::vector<std::string> const& candidates = names.at(cls);
    if (candidates.empty()) continue;
    levels.push_back({cls, candidates[random.Below(candidates.size())]});
  }
  return levels;
}

char const* OwnerOf(std::string const& aspectClass) {
  for (AspectClass const& cls : AspectClasses)
    if (aspectClass == cls.name) return cls.owner;
  return "";
}

// --- The host, driven through its session ----------------------------------

struct SharedModel {
  char const* name;
  char const* file;
  // The queries start from this seed and the trees from seed + 100, so the two tests draw
  // different sequences.
  uint32_t seed;
};

SharedModel const Models[] = {
    {"FzkHaus", "AC20-FZK-Haus.ifc", 1501},
    {"Duplex", "Duplex.ifc", 1502},
    {"AiscSculpture", "AISC-Sculpture.ifc", 1503},
};

using Path = std::vector<std::string>;

class IfcAnswersOracleTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    std::string const dir = StepTexts::SharedDataDir();
    // Skipping returns from SetUp, but TearDown still runs and finds the session null, which reset
    // accepts.
    if (dir.empty()) GTEST_SKIP() << "no shared/data folder on this machine";
    HostLogging::EnableStderr(false);
    HostStatus const created =
        IfcProjectFile::Create((dir + "/" + Models[GetParam()].file).c_str(), m_project.c_str(), {}, m_description);
    // Success is judged by the description being filled; the status only supplies the message.
    ASSERT_FALSE(m_description.isNull()) << created.Message();
    m_sql = std::make_unique<ProjectFileSql>(m_project.Path());
    for (AspectClass const& cls : AspectClasses) {
      // The lookup creates the entry even for a class without names, so the names.at calls of the
      // generators find every class. A filled list means the class is a repeated row.
      std::vector<std::string>& names = m_names[cls.name];
      if (!names.empty()) continue;
      for (std::string& name : m_sql->PropertyNames(cls.name))
        if (Usable(name)) names.push_back(std::move(name));
    }
    m_session = std::make_unique<HostSession>(m_out, HostSessionOptions());
    HostStatus const opened = m_session->OpenProject(m_project.Path(), false);
    ASSERT_TRUE(opened.IsOk()) << opened.Message();
  }
  void TearDown() override {
    // Ends the session while m_out, the stream it writes to, still exists.
    m_session.reset();
    HostLogging::EnableStderr(true);
  }

  Json::Value Send(char const* type, Json::Value const& request) {
    Json::Value line(Json::objectValue);
    line["type"] = type;
    line["request"] = request;
    // Emptied first, so that what is read back belongs to this request alone.
    m_out.str("");
    m_session->HandleLine(JsonLine::Write(line));
    std::istringstream lines(m_out.str());
    // The last line is taken as the answer; whatever was written before it is dropped.
    std::string last, text;
    while (std::getline(lines, text)) last = text;
    Json::Value answer;
    EXPECT_TRUE(JsonLine::Parse(last, answer).IsOk()) << type;
    EXPECT_EQ(answer["status"].asString(), "success") << type << " " << request << "\n" << answer;
    return answer["body"];
  }

  Json::Value Nodes(std::string const& rulesetId) {
    Json::Value request(Json::objectValue);
    request["ruleset"] = rulesetId;
    return Send("Host.Nodes", request)["nodes"];
  }

  KynElementId NewGroup(KynElementId parent, char const* type) {
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(parent);
    request["label"] = type;
    request["className"] = "CustomGroupFolder";
    request["type"] = type;
    // A missing id reads as 0, which the callers test for.
    return Send("Clx.Query.CreateCustomGroup", request)["id"].asUInt64();
  }

  // The instance nodes at the top of a tree or under its grouping nodes (not
  // what they open onto), each with the grouping labels above it.
  static std::map<int64_t, Path> Placed(Json::Value const& nodes, int& placedTwice) {
    std::map<int64_t, Path> placed;
    Path path;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(Json::Value const&)> walk = [&](Json::Value const& list) {
      for (Json::Value const& node : list) {
        if (node["key"].isMember("grouping")) {
          path.push_back(node["label"].asString());
          walk(node["children"]);
          // Undoes the push, so that siblings of the group do not inherit its label.
          path.pop_back();
        } else if (!placed.emplace(node["key"]["instanceId"].asInt64(), path).second) {
          ++placedTwice;
        }
      }
    };
    walk(nodes);
    return placed;
  }

  // Differences between two placements, a few of them spelled out.
  static std::string Differences(std::map<int64_t, Path> const& expected, std::map<int64_t, Path> const& drawn) {
    auto text = [](Path const& path) {
      std::string out = "[";
      for (std::string const& label : path) out += (out.size() > 1 ? " / " : "") + label;
      return out + "]";
    };
    std::ostringstream out;
    size_t count = 0;
    auto note = [&](int64_t id, std::string const& what) {
      // Counting goes on past the five that are written out, so the closing line can give the
      // total.
      if (++count <= 5) out << "\n  element " << id << ": " << what;
    };
    for (auto const& [id, path] : expected) {
      auto const found = drawn.find(id);
      if (found == drawn.end())
        note(id, "expected under " + text(path) + ", not drawn");
      else if (found->second != path)
        note(id, "expected under " + text(path) + ", drawn under " + text(found->second));
    }
    // Looks only for unexpected ids, since wrong paths were noted in the first pass.
    for (auto const& [id, path] : drawn)
      if (!expected.count(id)) note(id, "not expected, drawn under " + text(path));
    if (count > 5) out << "\n  ... " << count << " elements in all";
    // An empty result means that the two maps agree, and the callers test for that.
    return count ? out.str() : std::string();
  }

  StepTexts::TempFile m_project{"oracle-project.kyn"};
  Json::Value m_description;
  std::unique_ptr<ProjectFileSql> m_sql;
  std::map<std::string, std::vector<std::string>> m_names;  // aspect class -> property names
  std::ostringstream m_out;
  // Declared after m_out, so it is destroyed first even without TearDown.
  std::unique_ptr<HostSession> m_session;
};

TEST_P(IfcAnswersOracleTest, RandomAdvancedQueriesFindWhatTheProjectFileHolds) {
  KynElementId const holder = NewGroup(m_description["rootFolder"].asUInt64(), "manual");
  ASSERT_NE(0u, holder);
  Random random(Models[GetParam()].seed);
  // Zero until the first query has been added. Later rounds edit that same group, so one group
  // goes through the whole sequence of queries.
  KynElementId queryGroup = 0;
  int disagreements = 0;
  for (int i = 0; i < QueriesPerModel; ++i) {
    Query const q = RandomQuery(*m_sql, m_names, random);
    Json::Value query(Json::objectValue);
    query["QoClass"]["QoClassName"] = q.aspectClass;
    query["QoProperty"]["QoPropertyName"] = q.property;
    query["Operator"] = q.op;
    if (!q.value.isNull()) query["Value"] = q.value;
    query["Condition"]["LogicalValue"] = "And";
    Json::Value request(Json::objectValue);
    // The id is the parent folder when adding and the query group itself when editing.
    request["id"] = Json::UInt64(queryGroup ? queryGroup : holder);
    request["displayLabel"] = "oracle";
    request["label"] = Json::Value(Json::arrayValue);
    request["label"].append(Json::Value(Json::objectValue))["queries"].append(query);
    if (queryGroup) {
      Send("Clx.Query.EditAdvancedQuery", request);
    } else {
      Send("Clx.Query.AddAdvancedQuery", request);
      // The new group's id is looked up by its label in the holder's tree, not taken from the
      // answer to the add request.
      for (Json::Value const& node : Nodes("AdvancedQueryClx" + std::to_string(holder)))
        if (node["label"] == "oracle") queryGroup = node["key"]["instanceId"].asUInt64();
      ASSERT_NE(0u, queryGroup);
    }

    // Found elements are grouped by the queried property; those without the
    // aspect (found by IsNull or NotEqual) stand ungrouped.
    std::map<int64_t, Path> expected;
    // With NotEqual 5, an element holding 7 goes under "7", one whose aspect lacks the property
    // under "Not specified", and one without the aspect gets an empty path.
    for (auto const& [id, stored] : m_sql->Values(q.ownerClass, q.aspectClass, q.property))
      if (Finds(q, stored)) expected[id] = stored.hasAspect ? Path{LabelOf(stored)} : Path{};
    int placedTwice = 0;
    std::map<int64_t, Path> const drawn = Placed(Nodes("AdvancedQueryClx" + std::to_string(queryGroup)), placedTwice);
    std::string const differences = Differences(expected, drawn);
    if (!differences.empty() || placedTwice) {
      // Counted without stopping, so that one run reports all queries that disagree.
      ++disagreements;
      ADD_FAILURE() << "query " << JsonLine::Write(query) << " (" << expected.size() << " expected, " << drawn.size()
                    << " drawn, " << placedTwice << " drawn twice):" << differences;
    }
  }
  EXPECT_EQ(0, disagreements) << "of " << QueriesPerModel << " queries";
}

TEST_P(IfcAnswersOracleTest, RandomGeneratedTreesFileEveryElementUnderItsValues) {
  Random random(Models[GetParam()].seed + 100);
  int disagreements = 0;
  for (int i = 0; i < TreesPerModel; ++i) {
    std::vector<Level> const levels = RandomLevels(m_names, random);
    KynElementId const group = NewGroup(m_description["rootFolder"].asUInt64(), "generatedClx");
    ASSERT_NE(0u, group);
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(group);
    request["properties"] = Json::Value(Json::arrayValue);
    for (Level const& level : levels) {
      // The entries go out in level order, which is also the order of the labels in an expected
      // path.
      Json::Value& entry = request["properties"].append(Json::Value(Json::objectValue));
      entry["className"] = level.aspectClass;
      entry["name"] = level.property;
    }
    Send("Clx.Query.SetGroupProperties", request);

    // Every element of the first level's owner class; grouped when it has the
    // first level's aspect, then by each level's value (missing: "Not specified").
    char const* const owner = OwnerOf(levels.front().aspectClass);
    std::vector<Column> columns;
    // Each column is read for the first level's owner, even if the level is of another class;
    // elements without that class's aspect then give "Not specified". The columns line up by row
    // because they list the same elements in id order, which relies on an element having at most
    // one aspect of a class.
    for (Level const& level : levels) columns.push_back(m_sql->Values(owner, level.aspectClass, level.property));
    std::map<int64_t, Path> expected;
    for (size_t row = 0; row < columns.front().size(); ++row) {
      Path path;
      // Without the first level's aspect the path stays empty, whatever the deeper levels hold.
      if (columns.front()[row].second.hasAspect)
        for (Column const& column : columns) path.push_back(LabelOf(column[row].second));
      expected[columns.front()[row].first] = path;
    }
    int placedTwice = 0;
    std::map<int64_t, Path> const drawn = Placed(Nodes("GeneratedClx" + std::to_string(group)), placedTwice);
    std::string const differences = Differences(expected, drawn);
    if (!differences.empty() || placedTwice) {
      ++disagreements;
      ADD_FAILURE() << "tree " << JsonLine::Write(request["properties"]) << " (" << placedTwice
                    << " drawn twice):" << differences;
    }
  }
  EXPECT_EQ(0, disagreements) << "of " << TreesPerModel << " trees";
}

// The parameter is an index into Models, so a new row there is tested without a change here. Its
// name becomes part of the test name and must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Shared, IfcAnswersOracleTest, ::testing::Range<size_t>(0, std::size(Models)),
                         [](::testing::TestParamInfo<size_t> const& info) { return Models[info.param].name; });

}  // namespace
