// Writes an ISO 10303-21 text file front to back: the header, then one entity
// instance after another, each numbered as it is begun, so a file of a million
// instances never sits in memory. Parameters are appended in order and the
// commas between them are the writer's business; reals always carry a point,
// strings are quoted with ' and \ doubled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Util/HostStatus.h"

struct StepHeader {
  std::string description;   // FILE_DESCRIPTION's one description text
  std::string name;          // FILE_NAME's name
  std::string timeStamp;     // written as given: a fixed text keeps files comparable byte for byte
  std::string author;
  std::string organization;
  std::string preprocessor;
  std::string originatingSystem;
  std::string schema;        // "IFC4"
};

class StepWriter {
 public:
  // Writes into out, which the caller opened and closes; nothing is written before Open.
  explicit StepWriter(std::FILE* out);

  // The ISO-10303-21 line, the header section and the start of the data section.
  void Open(StepHeader const& header);

  // "#n=TYPE(": the next instance's number, which its references use.
  uint64_t Begin(std::string_view upperType);
  // ");" and the line's end.
  void End();

  StepWriter& Ref(uint64_t id);
  StepWriter& Text(std::string_view text);
  StepWriter& Real(double value);
  StepWriter& Integer(int64_t value);
  StepWriter& Enum(std::string_view upperName);   // .NAME.
  StepWriter& Bool(bool value);                   // .T. or .F.
  StepWriter& Unset();                            // $
  StepWriter& Derived();                          // *
  StepWriter& Refs(std::span<uint64_t const> ids);
  StepWriter& Reals(std::span<double const> values);
  // A list or a typed value such as IFCLABEL('x') whose items follow until Close.
  StepWriter& OpenList();
  StepWriter& OpenTyped(std::string_view upperType);
  StepWriter& Close();

  // An instance of its own, on one call: the common shape of points and directions.
  uint64_t RealsInstance(std::string_view upperType, std::span<double const> values);

  uint64_t InstanceCount() const { return m_lastId; }
  // The data section's end and the trailer, then the write errors of the whole file, if any.
  HostStatus Finish();

 private:
  void Separate();
  void Put(std::string_view text) { m_buffer.append(text); }
  void PutNumber(uint64_t value);
  void FlushIfFull();

  std::FILE* m_out;
  std::string m_buffer;
  // One flag per open parameter list: true once it holds a value.
  std::vector<bool> m_hasValue;
  uint64_t m_lastId = 0;
  bool m_failed = false;
};
