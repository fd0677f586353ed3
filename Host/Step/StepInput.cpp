// Chunked reading of STEP text from memory or a file.
#include "Host/Step/StepInput.h"

// Serves bytes straight from the caller's text, or from a file through one buffer that Refill
// overwrites with the next chunk once m_pos reaches m_end.
StepInput::StepInput(std::string_view text) : m_memory(true) {
  m_begin = m_pos = text.data();
  m_end = text.data() + text.size();
}

StepInput::StepInput(char const* path, size_t chunkSize) : m_buffer(chunkSize ? chunkSize : 1) {
  m_file = std::fopen(path, "rb");
  m_begin = m_pos = m_end = m_buffer.data();
}

StepInput::~StepInput() {
  if (m_file) std::fclose(m_file);
}

bool StepInput::Refill() {
  if (!m_file) return false;
  // After the end of the file the chunk is empty and this adds 0, so repeated calls leave Offset()
  // unchanged.
  m_consumedBefore += uint64_t(m_end - m_begin);
  size_t const n = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
  if (n < m_buffer.size() && std::ferror(m_file)) m_readFailed = true;
  m_begin = m_pos = m_buffer.data();
  m_end = m_begin + n;
  return n > 0;
}
