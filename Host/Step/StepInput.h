// Bytes of a STEP text, read front to back in fixed-size chunks so that a
// large file never sits in memory whole. Counts lines for error messages.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class StepInput {
 public:
  static constexpr int End = -1;

  // Reads text held by the caller; it must outlive the input.
  explicit StepInput(std::string_view text);
  // Reads a file; IsOpen() is false when it cannot be opened.
  explicit StepInput(char const* path, size_t chunkSize = 1 << 20);
  ~StepInput();
  StepInput(StepInput const&) = delete;
  StepInput& operator=(StepInput const&) = delete;

  bool IsOpen() const { return m_file != nullptr || m_memory; }
  // True when a read from the file failed (as opposed to reaching its end).
  bool ReadFailed() const { return m_readFailed; }

  int Peek() {
    if (m_pos == m_end && !Refill()) return End;
    return static_cast<unsigned char>(*m_pos);
  }
  int Get() {
    if (m_pos == m_end && !Refill()) return End;
    char const c = *m_pos++;
    if (c == '\n') ++m_line;
    return static_cast<unsigned char>(c);
  }
  // Appends to out the bytes from here on for which keep(byte) holds; keep
  // must be false for '\n' (line counting is skipped here).
  template <class Keep>
  void AppendWhile(std::string& out, Keep keep) {
    for (;;) {
      char const* start = m_pos;
      while (m_pos != m_end && keep(static_cast<unsigned char>(*m_pos))) ++m_pos;
      out.append(start, size_t(m_pos - start));
      if (m_pos != m_end || !Refill()) return;
    }
  }

  int Line() const { return m_line; }
  // Bytes consumed so far.
  uint64_t Offset() const { return m_consumedBefore + uint64_t(m_pos - m_begin); }

 private:
  bool Refill();

  FILE* m_file = nullptr;
  bool m_memory = false;
  bool m_readFailed = false;
  std::vector<char> m_buffer;
  char const* m_begin = nullptr;
  char const* m_pos = nullptr;
  char const* m_end = nullptr;
  uint64_t m_consumedBefore = 0;
  int m_line = 1;
};
