// Reading a file the code under test wrote (a log, a command's output, a seed)
// and counting in it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// A file's whole text, byte for byte (empty when it cannot be read).
std::string ReadWholeFile(std::filesystem::path const& path);
// How often part stands in text.
size_t CountOf(std::string const& text, std::string const& part);
