// Writing an ISO 10303-21 text file through one buffer.
#include "Host/SampleIfc/StepWriter.h"

#include <charconv>
#include <cmath>

namespace {

// Written out in chunks of this size: few system calls, little memory.
constexpr size_t FlushSize = size_t(1) << 20;

}  // namespace

// End checks for a flush only after a whole instance, so the buffer can pass FlushSize by one
// instance's length. The extra 4096 bytes take that overshoot without a reallocation; a longer
// instance just makes the string grow.
StepWriter::StepWriter(std::FILE* out) : m_out(out) { m_buffer.reserve(FlushSize + 4096); }

void StepWriter::Open(StepHeader const& header) {
  Put("ISO-10303-21;\nHEADER;\n");
  // Separate reads the innermost flag, so a level must exist before the first value. Resetting it
  // for each header record also keeps FILE_NAME and FILE_SCHEMA from starting with a comma.
  m_hasValue.assign(1, false);
  Put("FILE_DESCRIPTION(");
  OpenList().Text(header.description).Close().Text("2;1");
  Put(");\nFILE_NAME(");
  m_hasValue.assign(1, false);
  Text(header.name).Text(header.timeStamp);
  OpenList().Text(header.author).Close();
  OpenList().Text(header.organization).Close();
  Text(header.preprocessor).Text(header.originatingSystem).Text("");
  Put(");\nFILE_SCHEMA(");
  m_hasValue.assign(1, false);
  OpenList().Text(header.schema).Close();
  Put(");\nENDSEC;\nDATA;\n");
  m_hasValue.clear();
}

// Ids start at 1 and rise by one, so m_lastId is also the instance count. An instance must be
// ended before the next begins, because the list levels are reset here.
uint64_t StepWriter::Begin(std::string_view upperType) {
  uint64_t const id = ++m_lastId;
  Put("#");
  PutNumber(id);
  Put("=");
  Put(upperType);
  Put("(");
  m_hasValue.assign(1, false);
  return id;
}

void StepWriter::End() {
  Put(");\n");
  m_hasValue.clear();
  FlushIfFull();
}

// Runs before each value and needs an open level, so values may only be appended between Begin and
// End. A nested list counts as one value of its parent: Ref(5), OpenList, Real(1), Real(2.5),
// Close gives "#5,(1.,2.5)".
void StepWriter::Separate() {
  if (m_hasValue.back()) Put(",");
  m_hasValue.back() = true;
}

void StepWriter::PutNumber(uint64_t value) {
  char digits[24];
  auto const [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  m_buffer.append(digits, end);
}

StepWriter& StepWriter::Ref(uint64_t id) {
  Separate();
  Put("#");
  PutNumber(id);
  return *this;
}

StepWriter& StepWriter::Text(std::string_view text) {
  Separate();
  Put("'");
  for (char c : text) {
    if (c == '\'' || c == '\\') m_buffer.push_back(c);
    m_buffer.push_back(c);
  }
  Put("'");
  return *this;
}

// NaN, infinities and values that would round to zero are written as "0.", so -0.0000001 does not
// come out as "-0.".
StepWriter& StepWriter::Real(double value) {
  Separate();
  // Micrometres and millionths are finer than anything a building needs; a fixed
  // number of decimals keeps the text the same on every machine.
  if (!std::isfinite(value) || std::fabs(value) < 5e-7) value = 0;
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  (void)error;
  while (end[-1] == '0') --end;   // "2.500000" -> "2.5", "3.000000" -> "3."
  m_buffer.append(digits, end);
  return *this;
}

StepWriter& StepWriter::Integer(int64_t value) {
  Separate();
  char digits[24];
  auto const [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  m_buffer.append(digits, end);
  return *this;
}

StepWriter& StepWriter::Enum(std::string_view upperName) {
  Separate();
  Put(".");
  Put(upperName);
  Put(".");
  return *this;
}

StepWriter& StepWriter::Bool(bool value) { return Enum(value ? "T" : "F"); }

StepWriter& StepWriter::Unset() {
  Separate();
  Put("$");
  return *this;
}

StepWriter& StepWriter::Derived() {
  Separate();
  Put("*");
  return *this;
}

// An empty span still writes "()", which keeps the parameter's place.
StepWriter& StepWriter::Refs(std::span<uint64_t const> ids) {
  OpenList();
  for (uint64_t id : ids) Ref(id);
  return Close();
}

StepWriter& StepWriter::Reals(std::span<double const> values) {
  OpenList();
  for (double value : values) Real(value);
  return Close();
}

StepWriter& StepWriter::OpenList() {
  Separate();
  Put("(");
  m_hasValue.push_back(false);
  return *this;
}

StepWriter& StepWriter::OpenTyped(std::string_view upperType) {
  Separate();
  Put(upperType);
  Put("(");
  m_hasValue.push_back(false);
  return *this;
}

// Drops back to the enclosing level, whose flag OpenList or OpenTyped already set, so the next
// value there gets its comma.
StepWriter& StepWriter::Close() {
  Put(")");
  m_hasValue.pop_back();
  return *this;
}

// The values form one list parameter, hence the double parentheses: 0, 0, 2.5 gives
// "((0.,0.,2.5))" after the type name.
uint64_t StepWriter::RealsInstance(std::string_view upperType, std::span<double const> values) {
  uint64_t const id = Begin(upperType);
  Reals(values);
  End();
  return id;
}

void StepWriter::FlushIfFull() {
  if (m_buffer.size() < FlushSize) return;
  // After a failed write nothing more is written, but the buffer is still cleared, so memory stays
  // bounded while callers carry on; Finish reports the failure.
  if (!m_failed && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size()) m_failed = true;
  m_buffer.clear();
}

HostStatus StepWriter::Finish() {
  Put("ENDSEC;\nEND-ISO-10303-21;\n");
  if (!m_failed && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size()) m_failed = true;
  m_buffer.clear();
  // stdio may still hold bytes that fwrite accepted, so a full disk may show only here. The file
  // stays open for the caller.
  if (std::fflush(m_out) != 0) m_failed = true;
  if (m_failed) return HostStatus::Error(HostError::Io, "writing the file failed (disk full?)");
  return HostStatus::Ok();
}
