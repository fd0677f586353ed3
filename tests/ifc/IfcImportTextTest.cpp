// What an import stores of a STEP string: labels, names, property names and
// text values are valid UTF-8 without NUL, whatever the file writes. Each row
// is the Name of a wall that also carries a property of that name and value;
// the project is read back from its file.
#include <gtest/gtest.h>

#include <map>

#include "Host/Ifc/IfcProjectFile.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "StepTexts.h"

namespace {

using namespace std::string_literals;

struct StoredText {
  std::string step;     // between the quotes, as the file writes it
  std::string stored;
};

StoredText const Texts[] = {
    {"Wall \\X2\\00C4\\X0\\", "Wall \u00C4"},
    {"Pipe \\X2\\D83DDE00\\X0\\", "Pipe \U0001F600"},
    {"High \\X2\\D83D\\X0\\ alone", "High \uFFFD alone"},
    {"Low \\X2\\DE00\\X0\\ alone", "Low \uFFFD alone"},
    {"Beyond \\X4\\00110000\\X0\\ Unicode", "Beyond \uFFFD Unicode"},
    {"Nul \\X\\00 byte", "Nul \uFFFD byte"},
    {"Nul \\X2\\0000\\X0\\ unit", "Nul \uFFFD unit"},
    {"Nul \\X4\\00000000\\X0\\ point", "Nul \uFFFD point"},
    {"Raw \0 nul"s, "Raw \uFFFD nul"},
    {"Raw Gr\xF6\xDF" "e", "Raw Gr\u00F6\u00DF" "e"},
    {"Raw \xED\xA0\x80 surrogate", "Raw \u00ED\u00A0\u0080 surrogate"},
};

std::string TextsModel() {
  std::string data =
      "#1=IFCBUILDINGSTOREY('0st',$,'Level 1',$,$,$,$,$,.ELEMENT.,0.);\n";
  std::string walls;
  for (size_t i = 0; i < std::size(Texts); ++i) {
    std::string const n = std::to_string(i);
    std::string const& text = Texts[i].step;
    data += "#" + std::to_string(100 + i) + "=IFCWALL('w" + n + "',$,'" + text + "',$,$,$,$,$);\n";
    data += "#" + std::to_string(200 + i) + "=IFCPROPERTYSINGLEVALUE('" + text + "',$,IFCLABEL('" + text + "'),$);\n";
    data += "#" + std::to_string(300 + i) + "=IFCPROPERTYSET('p" + n + "',$,'Set',$,(#" + std::to_string(200 + i) + "));\n";
    data += "#" + std::to_string(400 + i) + "=IFCRELDEFINESBYPROPERTIES('d" + n + "',$,$,$,(#" + std::to_string(100 + i) +
            "),#" + std::to_string(300 + i) + ");\n";
    walls += (walls.empty() ? "#" : ",#") + std::to_string(100 + i);
  }
  data += "#2=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(" + walls + "),#1);\n";
  return StepTexts::File(data);
}

TEST(IfcImportTextTest, StoresValidUtf8WithoutNul) {
  StepTexts::TempFile const model("texts.ifc");
  model.Write(TextsModel());
  StepTexts::TempFile const project("texts.kyn");
  Json::Value description;
  HostStatus const created = IfcProjectFile::Create(model.c_str(), project.c_str(), {}, description);
  ASSERT_FALSE(description.isNull()) << created.Message();
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(project.c_str(), true);
  ASSERT_TRUE(db);

  std::map<std::string, std::pair<std::string, Json::Value>> walls;   // GlobalId -> label, aspect
  for (KynElementId id : db->QueryElementsOfClass(db->CoreClasses().part, false)) {
    Json::Value const aspect = db->GetAspects(id).at(0).second;
    walls[aspect["GlobalId"].asString()] = {db->Elements().GetElement(id)->GetUserLabel(), aspect};
  }
  ASSERT_EQ(walls.size(), std::size(Texts));
  for (size_t i = 0; i < std::size(Texts); ++i) {
    std::string const& stored = Texts[i].stored;
    SCOPED_TRACE(testing::PrintToString(Texts[i].step));
    auto const& [label, aspect] = walls["w" + std::to_string(i)];
    EXPECT_EQ(label, stored);
    EXPECT_EQ(aspect["Name"].asString(), stored);
    EXPECT_EQ(aspect[stored].asString(), stored) << "the property, by its name";
  }
}

}  // namespace
