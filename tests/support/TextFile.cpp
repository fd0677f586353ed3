/*
 * Reads files in binary, so line ends stay as written, and counts overlapping matches too: "aa"
 * stands twice in "aaa".
 */
#include "support/TextFile.h"

#include <fstream>
#include <sstream>

std::string ReadWholeFile(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t CountOf(std::string const& text, std::string const& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}
