// Helpers of the STEP and IFC tests: a whole exchange file around a DATA
// section, temporary files, and where the shared sample models live.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace StepTexts {

// A complete file of schema `schema` whose DATA section holds `data`.
inline std::string File(std::string const& data, std::string const& schema = "IFC2X3") {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
         "FILE_NAME('test.ifc','2024-01-01T00:00:00',(''),(''),'tests','tests','');\n"
         "FILE_SCHEMA(('" + schema + "'));\nENDSEC;\nDATA;\n" + data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// A file in the temporary directory, removed with the object (and its project side files).
class TempFile {
 public:
  explicit TempFile(std::string const& name)
      : m_path((std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)).string()) {
    Remove();
  }
  ~TempFile() { Remove(); }
  TempFile(TempFile const&) = delete;
  TempFile& operator=(TempFile const&) = delete;

  std::string const& Path() const { return m_path; }
  char const* c_str() const { return m_path.c_str(); }
  void Write(std::string const& content) const {
    std::ofstream out(m_path, std::ios::binary);
    out << content;
  }
  void Remove() const {
    for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((m_path + suffix).c_str());
  }

 private:
  std::string m_path;
};

// The folder of public sample models, or empty when this machine has none.
inline std::string SharedDataDir() {
  for (char const* dir : {CLX_SOURCE_DIR "/../shared/data", "/work/shared/data"})
    if (std::filesystem::exists(std::string(dir) + "/README.md")) return dir;
  return {};
}

}  // namespace StepTexts
