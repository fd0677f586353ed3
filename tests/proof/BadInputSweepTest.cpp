// Every request type the library answers, fed what a careless or hostile user
// interface may send: no request, requests that are not objects, requests
// missing each required member in turn, each member of every wrong JSON type,
// huge strings and deep nesting. Nothing may crash; a refused request gets the
// answer its family gives and leaves the project (and the item store) as it
// was; a member of the wrong type is read as its reading rule says, so the
// request answers and changes exactly what the same request with the value the
// rule makes of it does.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

#include "Clustrel/dispatch/ClxHelper.h"
#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "apps/clustrel-host/JsonLine.h"
#include "proof/BadInputRules.h"
#include "sharing/SharingManagerFixture.h"
#include "support/StoreState.h"

namespace {

// Type of the message that Run counts in headersSent. A sharing request that succeeds must send it
// exactly once; a failed or refused request must not send it.
constexpr char const* HeadersMessage = "Clx.SharingQuery.ReturnShareableItemHeaders";
// 1,048,576 characters, used both as a whole request and as the value of a single member.
constexpr size_t HugeLength = 1 << 20;
constexpr int Depth = 5000;

// Bodies are compared as written text, so a signed and an unsigned 32768 count as the same answer
// and a failure prints readable JSON.
std::string Compact(Json::Value const& value) { return JsonLine::Write(value); }

// Two runs of the same request differ in the times they stamp and the GUIDs
// they make (query group codes); nothing else may differ.
std::string Normalised(std::string const& dump) {
  // Static, so the patterns are compiled once although the sweep normalises many dumps. The GUID
  // pattern takes lower-case hex digits only.
  static std::regex const guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  static std::regex const time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z?");
  std::string out, line;
  bool history = false;
  // Walks the dump line by line. On a last line without a newline, end is npos; the count end -
  // start is then far too large, which substr cuts to what is left, and start is set to the size
  // to end the loop.
  for (size_t start = 0; start < dump.size();) {
    size_t const end = dump.find('\n', start);
    line = dump.substr(start, end - start);
    start = end == std::string::npos ? dump.size() : end + 1;
    // A line that begins with '[' opens a section. The flag stays set until the next such line, so
    // the trimming below touches rows of [ChangeHistory] and nothing else.
    if (!line.empty() && line[0] == '[') history = line == "[ChangeHistory]";
    // Keeps the first two fields: in "7|12|a|b" the second bar is at index 4, which leaves "7|12".
    // A row with fewer than two bars stays whole, because a failed search gives npos and substr
    // then takes the entire line. An empty row is fine too, as line[0] of an empty string is a
    // NUL.
    if (history && line[0] != '[') line = line.substr(0, line.find('|', line.find('|') + 1));
    out += line + "\n";
  }
  // The placeholders hold no digits, so the time pattern cannot match inside a replaced GUID.
  return std::regex_replace(std::regex_replace(out, guid, "<guid>"), time, "<time>");
}

// What one request left behind, gathered by Run. The checks compare dump and store with copies
// taken before the request, or with the outcome of a second request that must behave alike.
struct Outcome {
  Answer answer;
  std::string dump;                   // the project database after the request
  std::string store;                  // the item store after it
  // Lines of severity LOG_ERROR only, in the order they were logged; warnings and lower severities
  // are left out, so no check sees them.
  std::vector<HostLogging::Line> errors;
  size_t headersSent = 0;
};

struct SweepCase {
  std::string name;
  Json::Value request;
  // Refused must get the refusal of its family. AsNullRequest must answer like a null request, for
  // types whose rule is NotChecked. Read reaches the member readers and may succeed or fail,
  // within what ExpectFamilyShape allows.
  enum class Kind { Refused, AsNullRequest, Read } kind;
  // Left empty when there is no second request to compare with; the case is then held to the shape
  // of its family alone.
  std::optional<Json::Value> sameAs;   // Read: the request it must answer like
};

// The test parameter is a message type. SetUp builds one project per type and keeps a copy of its
// file as a template; Restore brings that project back between cases, so a case does not see what
// an earlier one wrote to the database. The item store has no such template and carries over from
// case to case.
class BadInputSweepTest : public SharingManagerFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  // SetUp uses assemblies 0 to 2 as group members and ResetHostState uses the parts of 3 and 4, so
  // at least five must exist or at() throws.
  ReferenceProjectOptions Options() const override {
    ReferenceProjectOptions options;
    options.assemblies = 12;
    return options;
  }

  void SetUp() override {
    SharingManagerFixture::SetUp();
    HostLogging::EnableStderr(false);   // refusals print the huge requests
    ClxHelper::Initialize(HostVisibility());
    // Name records the id under the word that the rule baselines use as a placeholder, here
    // ${FOLDER}, and passes the id on, so creating and naming fit in one expression.
    KynElementId const folder = Name("FOLDER", AddFolder(m_project.rootFolder, "Plans"));
    KynElementId const group = Name("GROUP", AddGroup(folder, "Walls"));
    Name("CHILD1", AddGroup(group, "Upper", KynCode::CreateEmpty(), 1));
    Name("CHILD2", AddGroup(group, "Lower", KynCode::CreateEmpty(), 2));
    Name("EMPTY", AddGroup(folder, "Empty"));
    RefCountedPtr<CustomGroup> generated = ClxManager::CreateCustomGroup(*CustomGroupFolder::Get(Db(), folder),
                                                                         "Generated", true);
    ASSERT_TRUE(generated);
    Name("GENERATED", generated->GetElementId());
    Name("MEMBER", m_project.assemblies.at(0).id);
    AddMember(group, m_project.assemblies.at(0).id, 0);
    AddMember(group, m_project.assemblies.at(1).id, 1);
    AddMember(Id("CHILD1"), m_project.assemblies.at(2).id, 0);
    QoInstanceKey const item = MakeGroup("Shared walls");
    Name("ITEM", item.GetInstanceId());
    // The data id is known only through the headers, so it is looked up by the instance id of the
    // item just made. Without a match it would stay empty and Baseline would put nothing in place
    // of ${ITEMDATA}.
    for (Json::Value const& header : Module().GetHeadersJson())
      if (header["ObjectId"].asUInt64() == item.GetInstanceId()) m_itemDataId = header["DataId"].asString();
    // Must come before the file is copied: changes not yet saved would be absent from the template
    // and so from every restored project.
    ASSERT_EQ(0, Db().SaveChanges("sweep fixture"));

    m_template = m_path + "-template";
    // The host application lets go of the project before the database is closed, and the database
    // is closed before its file is copied. Closing the last connection lets SQLite fold a
    // write-ahead log into the main file, so copying that one file is enough.
    HostClientApp::App().SetProject(nullptr);
    m_db.reset();
    std::filesystem::copy_file(m_path, m_template, std::filesystem::copy_options::overwrite_existing);
    Reopen();
    ResetHostState();
    // Dumped from the reopened project, the same way Restore later sees it, so differences that
    // come from reopening alone do not count as changes.
    m_templateDump = DumpDatabase(Sqlite());
  }

  void TearDown() override {
    // The displayed elements and the stderr setting are reached through global calls and would
    // outlast this test, so both are put back here for the tests that follow.
    HostVisibility().Clear();
    std::filesystem::remove(m_template);
    SharingManagerFixture::TearDown();
    HostLogging::EnableStderr(true);
  }

  KynElementId Name(std::string const& name, KynElementId id) { return m_ids[name] = id; }
  // Throws std::out_of_range for a name that SetUp has not recorded, so a mistyped name stops the
  // test instead of giving id 0.
  KynElementId Id(std::string const& name) const { return m_ids.at(name); }

  // Turns the baseline text of a rule into a request the fixture can answer. If GROUP has id 57,
  // {"id": ${GROUP}} becomes {"id": 57}. The replacement is made in the text before parsing, so
  // whether a value ends up a number or a string depends on the quotes in the rule.
  Json::Value Baseline(MessageRule const& rule) const {
    std::string text = rule.baseline;
    // 11 is the length of "${ITEMDATA}". The search key includes the closing brace, so ${ITEM} in
    // the loop below never matches the start of ${ITEMDATA}, whichever is replaced first.
    for (size_t at; (at = text.find("${ITEMDATA}")) != std::string::npos;) text.replace(at, 11, m_itemDataId);
    for (auto const& [name, id] : m_ids) {
      std::string const key = "${" + name + "}";
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), std::to_string(id));
    }
    return Parse(text.c_str());
  }

  // The selection and the displayed elements every case starts from.
  void ResetHostState() {
    // The selection and the scene live outside the project file, so copying the template back does
    // not reset them. They use the parts of two different assemblies, which keeps selected and
    // displayed elements apart.
    IdSet<KynElementId> selected, displayed;
    for (KynElementId part : m_project.assemblies.at(3).parts) selected.insert(part);
    for (KynElementId part : m_project.assemblies.at(4).parts) displayed.insert(part);
    SelectionRegistry::Of(Db()).ReplaceWith(selected);
    HostVisibility().SetScene(displayed, {});
  }

  // Back to the project as the fixture made it, when a request changed it.
  void Restore() {
    // The file is copied and reopened only when the contents differ, since many requests are
    // refused and leave nothing to undo.
    if (DumpDatabase(Sqlite()) != m_templateDump) {
      HostClientApp::App().SetProject(nullptr);
      m_db.reset();
      // These files belong to the database just closed. A write-ahead log left beside the fresh
      // copy could be replayed into it and bring back the changes being undone.
      for (char const* suffix : {"-wal", "-shm"}) std::filesystem::remove(m_path + suffix);
      std::filesystem::copy_file(m_template, m_path, std::filesystem::copy_options::overwrite_existing);
      Reopen();
    }
    // Runs even when the database is unchanged, because a request may alter the selection or the
    // display without writing to the project.
    ResetHostState();
  }

  Outcome Run(char const* type, Json::Value const& request) {
    // The log and the sent messages are cleared just before sending, so the errors and headersSent
    // of the outcome belong to this request alone.
    m_log->Clear();
    HostHub().ClearSent();
    Outcome outcome;
    outcome.answer = Send(type, request);
    outcome.dump = DumpDatabase(Sqlite());
    outcome.store = DumpStore();
    for (HostLogging::Line const& line : m_log->Lines())
      if (line.severity == NativeSeverity::LOG_ERROR) outcome.errors.push_back(line);
    outcome.headersSent = MessagesSent(HeadersMessage).size();
    return outcome;
  }

  std::vector<SweepCase> Cases(MessageRule const& rule) const;
  void ExpectRefused(MessageRule const& rule, Outcome const& outcome, std::string const& before,
                     std::string const& storeBefore) const;
  void ExpectFamilyShape(MessageRule const& rule, Outcome const& outcome, std::string const& before,
                         std::string const& storeBefore) const;

  // Placeholder name to element id, filled by Name and read by Baseline. The ids stay valid after
  // a Restore because the template holds the same rows.
  std::map<std::string, KynElementId> m_ids;
  std::string m_itemDataId;
  std::string m_template;
  // Restore compares against this to decide whether to copy the template back, and the first null
  // request is checked against it.
  std::string m_templateDump;
};

std::vector<SweepCase> BadInputSweepTest::Cases(MessageRule const& rule) const {
  using Kind = SweepCase::Kind;
  // A type that does not check its request cannot be expected to refuse a bad one, so its
  // malformed requests must answer as a null request does.
  Kind const refused = rule.refusal == Refusal::NotChecked ? Kind::AsNullRequest : Kind::Refused;
  std::vector<SweepCase> cases = {
      {"empty object", Json::Value(Json::objectValue), refused, {}},
      {"array", Parse(R"(["id", 1])"), refused, {}},
      {"string", Json::Value("{\"id\": 1}"), refused, {}},
      {"huge string", Json::Value(std::string(HugeLength, 'x')), refused, {}},
      {"number", Json::Value(42), refused, {}},
      {"boolean", Json::Value(true), refused, {}},
      {"deeply nested object", DeeplyNested(Depth, true), refused, {}},
  };
  Json::Value const baseline = Baseline(rule);
  // One required member is removed at a time and the others stay valid, so a refusal can only be
  // due to the missing one. Optional members are not removed.
  for (MemberRule const& member : rule.required) {
    Json::Value request = baseline;
    request.removeMember(member.name);
    cases.push_back({std::string("without ") + member.name, request, refused, {}});
  }
  if (rule.verboseWithDebug) {
    Json::Value request = baseline;
    // The rest of the request is the valid baseline, and the kind is fixed to Refused: the extra
    // member alone must be enough to turn the request down.
    request["debug"] = true;
    cases.push_back({"with an unexpected debug member", request, Kind::Refused, {}});
  }
  std::vector<MemberRule> members = rule.required;
  members.insert(members.end(), rule.optional.begin(), rule.optional.end());
  for (MemberRule const& member : members) {
    // The wrong types depend on how the member is read, whereas the huge and the deeply nested
    // values are tried on every member, whatever its reader.
    std::vector<std::pair<std::string, Json::Value>> values = WrongTypedValues(member.reader);
    values.emplace_back("huge string", Json::Value(std::string(HugeLength, 'x')));
    values.emplace_back("deeply nested array", DeeplyNested(Depth, false));
    values.emplace_back("deeply nested object", DeeplyNested(Depth, true));
    for (auto const& [what, value] : values) {
      Json::Value request = baseline;
      request[member.name] = value;
      SweepCase sweepCase{std::string(member.name) + " as " + what, request, Kind::Read, {}};
      // Sharing requests change the item store, which is not set back between cases.
      if (rule.refusal != Refusal::Sharing) {
        // ReadAs gives the value that the reading rule makes of the wrong one. If a rule read true
        // as 1, the second request would be the baseline with 1 in that member. No second request
        // is made when the rule gives no value, or gives back the same value, as the case would
        // then be compared with itself.
        if (std::optional<Json::Value> const read = ReadAs(member.reader, value); read && *read != value) {
          sweepCase.sameAs = baseline;
          (*sweepCase.sameAs)[member.name] = *read;
        }
      }
      // Moved because a case may carry a string of a million characters or thousands of nested
      // levels.
      cases.push_back(std::move(sweepCase));
    }
  }
  return cases;
}

void BadInputSweepTest::ExpectRefused(MessageRule const& rule, Outcome const& outcome, std::string const& before,
                                      std::string const& storeBefore) const {
  EXPECT_FALSE(outcome.answer.success);
  // ReturnBody is the one family that answers a refusal with a body; for the others the body must
  // be null.
  Json::Value const expectedBody = rule.refusal == Refusal::ReturnBody ? Parse(R"({"return": 32768})") : Json::Value();
  EXPECT_EQ(Compact(expectedBody), Compact(outcome.answer.body));
  EXPECT_EQ(before, outcome.dump) << "a refused request changed the project";
  EXPECT_EQ(storeBefore, outcome.store) << "a refused request changed the item store";
  EXPECT_EQ(0u, outcome.headersSent);
  std::vector<std::string> texts;
  for (HostLogging::Line const& line : outcome.errors) texts.push_back(line.logger + ": " + line.text);
  switch (rule.refusal) {
    case Refusal::NullBody:
    case Refusal::ReturnBody:
      // Guards errors[0] below. A failed ASSERT leaves this method only, and the sweep goes on
      // with its next case.
      ASSERT_EQ(1u, outcome.errors.size()) << ::testing::PrintToString(texts);
      EXPECT_EQ("Tarnwell.ClxQuery", outcome.errors[0].logger);
      // rfind with position 0 can match only at the start of the text, so the result 0 means
      // "begins with". The part after the prefix is not compared, and the failure output is cut to
      // 200 characters because it may contain the huge request.
      EXPECT_EQ(0u, outcome.errors[0].text.rfind("----- [ClxQuery.RequestIsValid] - received unkown message: ", 0))
          << outcome.errors[0].text.substr(0, 200);
      break;
    case Refusal::Silent:
      // Silent covers errors only: Run drops lines of lower severity, so this check does not
      // notice them.
      EXPECT_TRUE(outcome.errors.empty()) << ::testing::PrintToString(texts);
      break;
    case Refusal::Sharing:
      ASSERT_FALSE(outcome.errors.empty());
      // Validation may log several errors on the way; the last one must be the closing line that
      // names the handler.
      EXPECT_EQ(std::string("----- [ClxSharingQuery.") + rule.sharingHandler + "] - Validation failed:)",
                outcome.errors.back().text);
      break;
    case Refusal::NotChecked:
      break;
  }
}

// What the family of the request allows for any answer, and nothing changed by a failure.
void BadInputSweepTest::ExpectFamilyShape(MessageRule const& rule, Outcome const& outcome, std::string const& before,
                                          std::string const& storeBefore) const {
  Answer const& answer = outcome.answer;
  // Tested first because it outranks the refusal family: such a type answers {"return":0} on
  // success and {"return":32768} on failure, even if its refusal is ReturnBody.
  if (rule.returnsStatusInBody) {
    Json::Value expected(Json::objectValue);
    expected["return"] = answer.success ? 0 : 32768;
    EXPECT_EQ(Compact(expected), Compact(answer.body));
  } else if (rule.refusal == Refusal::ReturnBody) {
    // Past its check the request answers the store's status and writes nothing.
    EXPECT_TRUE(answer.body.isNull()) << Compact(answer.body);
  } else if (!answer.success && rule.type != std::string("Clx.SharingQuery.GetShareableItemHeaders")) {
    // A failed answer carries no body, except for the one type named in the condition, whose
    // failed answer is not looked at here. Bodies of successful answers are left to the comparison
    // with sameAs.
    EXPECT_TRUE(answer.body.isNull()) << Compact(answer.body).substr(0, 300);
  }
  if (rule.refusal == Refusal::Sharing) {
    EXPECT_EQ(answer.success ? 1u : 0u, outcome.headersSent);
  }
  if (!answer.success) {
    // A successful request may change the project, so nothing is said about that here; one that
    // fails after passing its check must still have left no trace.
    EXPECT_EQ(before, outcome.dump) << "a failed request changed the project";
    EXPECT_EQ(storeBefore, outcome.store) << "a failed request changed the item store";
  }
}

// First runs a null request, whose outcome serves as reference for types that do not check their
// input, then works through Cases. Each case restores the project, notes both states, sends the
// request and checks the outcome by its kind.
TEST_P(BadInputSweepTest, AnswersBadRequestsAsItsFamilyDoesAndChangesNothingItRefuses) {
  MessageRule const* rule = FindBadInputRule(GetParam());
  // FindBadInputRule gives null for a type without a rule, and the pointer is dereferenced from
  // here on.
  ASSERT_TRUE(rule) << "no rule for " << GetParam();
  Restore();
  Outcome null = Run(rule->type, Json::Value());
  if (rule->refusal != Refusal::NotChecked) ExpectRefused(*rule, null, m_templateDump, null.store);
  // The first header request of a session loads the headers; later ones answer alike.
  if (rule->refusal == Refusal::NotChecked) {
    Restore();
    null = Run(rule->type, Json::Value());
  }

  for (SweepCase const& sweepCase : Cases(*rule)) {
    SCOPED_TRACE(sweepCase.name + ": " + Compact(sweepCase.request).substr(0, 160));
    Restore();
    // The store must be dumped anew for each case, since Restore does not set it back and an
    // earlier sharing request may have changed it.
    std::string const before = DumpDatabase(Sqlite()), storeBefore = DumpStore();
    Outcome const outcome = Run(rule->type, sweepCase.request);
    // Checked before the next Restore, which could replace the very file that the request wrote
    // to.
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
    switch (sweepCase.kind) {
      case SweepCase::Kind::Refused:
        ExpectRefused(*rule, outcome, before, storeBefore);
        break;
      case SweepCase::Kind::AsNullRequest:
        EXPECT_EQ(null.answer.success, outcome.answer.success);
        EXPECT_EQ(Compact(null.answer.body), Compact(outcome.answer.body));
        // Compared without Normalised, so a type of this kind may not stamp a time or make a GUID
        // in the project.
        EXPECT_EQ(null.dump, outcome.dump);
        break;
      case SweepCase::Kind::Read:
        ExpectFamilyShape(*rule, outcome, before, storeBefore);
        if (sweepCase.sameAs) {
          // The second request must start from the same project, selection and display as the
          // first, or the dumps would differ for reasons that have nothing to do with reading the
          // member.
          Restore();
          Outcome const same = Run(rule->type, *sweepCase.sameAs);
          SCOPED_TRACE("read as " + Compact(*sweepCase.sameAs).substr(0, 160));
          EXPECT_EQ(same.answer.success, outcome.answer.success);
          EXPECT_EQ(Compact(same.answer.body), Compact(outcome.answer.body));
          // Both requests may create elements at different moments, so times and GUIDs are
          // levelled out; ids and labels still have to agree.
          EXPECT_EQ(Normalised(same.dump), Normalised(outcome.dump));
          // Error texts must match in number and order. Reading a wrong type may thus not add an
          // error that the plain value does not cause.
          std::vector<Utf8String> sameErrors, errors;
          for (HostLogging::Line const& line : same.errors) sameErrors.push_back(line.text);
          for (HostLogging::Line const& line : outcome.errors) errors.push_back(line.text);
          EXPECT_EQ(sameErrors, errors);
        }
        break;
    }
  }
}

// Labels and names are kept as C strings and given back as UTF-8: a NUL byte
// would cut one short and bytes that are not UTF-8 would come back changed, so
// every request that keeps a label or name refuses both, and keeps any valid one.
class LabelSweepTest : public BadInputSweepTest {};

// Uses the fixture of the sweep without its parameter: one test goes through the whole rule table
// itself, so GetParam must not be called here.
TEST_F(LabelSweepTest, LabelsWithNulOrInvalidUtf8AreRefusedByEveryRequestThatKeepsOne) {
  // The two NUL texts are built with an explicit length of 6, because a string made from a plain
  // literal ends at its first NUL and would be valid. The others break UTF-8 in different ways; F4
  // 90 80 80, for example, would be U+110000, one past the last code point.
  struct Bad {
    char const* what;
    std::string text;
    char const* problem;
  } const bads[] = {
      {"NUL inside", std::string("Wal\0ls", 6), "holds a NUL byte"},
      {"NUL at the end", std::string("Walls\0", 6), "holds a NUL byte"},
      {"overlong", "Wa\xC0\xAFlls", "is not valid UTF-8"},
      {"overlong of three", "\xE0\x80\xAF", "is not valid UTF-8"},
      {"lone continuation", "Wa\x80lls", "is not valid UTF-8"},
      {"surrogate", "Wa\xED\xA0\x80lls", "is not valid UTF-8"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "is not valid UTF-8"},
      {"truncated", "Walls \xE2\x82", "is not valid UTF-8"},
      {"latin-1", "W\xE4nde", "is not valid UTF-8"},
  };
  // Holds sequences of two, three and four bytes, so a check that turned down the longer ones
  // would fail here.
  std::string const valid = "W\xC3\xA4nde \xE2\x80\x93 \xE5\xA3\x81 \xF0\x9F\xA7\xB1";   // Wände – 壁 🧱
  size_t members = 0;
  for (MessageRule const& rule : BadInputRules()) {
    for (MemberRule const& member : rule.required) {
      // Members are picked by name among the required ones. A rule that uses another name for its
      // label is passed over, which the count at the end is there to catch.
      std::string const name = member.name;
      if (name != "label" && name != "displayLabel" && name != "Name") continue;
      if (member.reader == MemberReader::Value) continue;   // a structured query, kept as JSON
      ++members;
      bool const sharing = rule.refusal == Refusal::Sharing;
      std::string const type = rule.type;
      // The search for a dot starts at index 4, after "Clx.". For
      // Clx.Query.CreateCustomGroupFolder it finds the dot at 9, so the place named is
      // ClxQuery.HandleCreateCustomGroupFolder.
      std::string const where = sharing ? std::string("ClxSharingQuery.") + rule.sharingHandler
                                        : "ClxQuery.Handle" + type.substr(type.find('.', 4) + 1);
      Json::Value const expectedBody =
          rule.refusal == Refusal::ReturnBody ? Parse(R"({"return": 32768})") : Json::Value();
      for (Bad const& bad : bads) {
        SCOPED_TRACE(type + " " + name + " " + bad.what);
        Restore();
        std::string const before = DumpDatabase(Sqlite()), storeBefore = DumpStore();
        Json::Value request = Baseline(rule);
        request[member.name] = bad.text;
        Outcome const outcome = Run(rule.type, request);
        EXPECT_FALSE(outcome.answer.success);
        EXPECT_EQ(Compact(expectedBody), Compact(outcome.answer.body));
        // Exactly one error is allowed, so the refusal must come before any further step logs its
        // own failure. It also guards errors[0].
        ASSERT_EQ(1u, outcome.errors.size());
        EXPECT_EQ(sharing ? "Tollan.Clustrel" : "Tarnwell.ClxQuery", outcome.errors[0].logger);
        EXPECT_EQ("----- [" + where + "] - refused: \"" + name + "\" " + bad.problem, outcome.errors[0].text);
        EXPECT_EQ(before, outcome.dump);
        EXPECT_EQ(storeBefore, outcome.store);
        EXPECT_EQ(0u, outcome.headersSent);
      }
      // A valid label of any script answers as the same request with a plain one, and is kept whole.
      SCOPED_TRACE(type + " " + name + " valid");
      Restore();
      Json::Value request = Baseline(rule);
      // The baseline may fail for reasons unrelated to its label, so the outcome with a plain
      // label decides what a valid one must give.
      request[member.name] = "Plain";
      bool const plainSucceeds = Run(rule.type, request).answer.success;
      Restore();
      request[member.name] = valid;
      Outcome const outcome = Run(rule.type, request);
      EXPECT_EQ(plainSucceeds, outcome.answer.success);
      if (outcome.answer.success) {
        // Sharing requests may keep the text in the item store rather than in the project, so
        // finding the exact bytes in either dump is enough.
        EXPECT_TRUE(outcome.dump.find(valid) != std::string::npos || outcome.store.find(valid) != std::string::npos);
      }
    }
  }
  // Without this count, a renamed member or a lost rule would make the loop skip requests and
  // still pass.
  EXPECT_EQ(14u, members) << "every request that keeps a label or name";
}

// Asks the library itself for its types, so the sweep takes in a newly added type at once, and the
// test of the rule table fails until that type has a rule.
std::vector<std::string> LibraryTypes() {
  std::vector<std::string> types;
  ClxMessageHandler handler;
  for (Utf8String const& type : handler.GetMessageTypes()) types.push_back(type);
  return types;
}

// GoogleTest accepts only letters, digits and underscores in these names.
// Clx.Query.GetRootCustomGroupFolder becomes Query_GetRootCustomGroupFolder; a type without a dot
// keeps its whole name, because npos + 1 is 0.
std::string TestName(::testing::TestParamInfo<std::string> const& info) {
  std::string name = info.param.substr(info.param.find('.') + 1);
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryRequestType, BadInputSweepTest, ::testing::ValuesIn(LibraryTypes()), TestName);

TEST(BadInputRules, CoverEveryTypeTheLibraryAnswersAndNoOther) {
  std::vector<std::string> const types = LibraryTypes();
  // Pins the number of types, so that adding or dropping one is a deliberate change here as well.
  EXPECT_EQ(45u, types.size());
  std::set<std::string> ruled;
  for (MessageRule const& rule : BadInputRules()) ruled.insert(rule.type);
  // Comparing sets catches both a type without a rule and a rule for a type that the library does
  // not answer.
  EXPECT_EQ(std::set<std::string>(types.begin(), types.end()), ruled);
}

}  // namespace
