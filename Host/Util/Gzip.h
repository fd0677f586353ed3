// gzip in memory (zlib): a project keeps its model file in this form, and the
// server sends it as it is to a client that takes gzip and unpacked to others.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace Gzip {

// Packs pieces given one after another into one gzip member. Fastest packing:
// IFC text packs to about a fifth even so, and a large import waits for it.
class Writer {
 public:
  Writer();
  ~Writer();
  Writer(Writer const&) = delete;
  Writer& operator=(Writer const&) = delete;

  // False once zlib refused (out of memory); later calls then do nothing.
  bool Add(std::string_view piece);
  // Ends the member; false when any step failed. The packed bytes are in Packed().
  bool Finish();
  std::string const& Packed() const { return m_packed; }

 private:
  bool Deflate(std::string_view piece, int flush);

  z_stream m_stream{};
  bool m_ok = false;
  std::string m_packed;
};

// One or more gzip members unpacked into out; false (out undefined) when the
// bytes are not gzip, are cut short or fail their check.
bool Unpack(std::string_view packed, std::string& out);

// The bytes begin as a gzip member does.
bool IsGzip(std::string_view bytes);

}  // namespace Gzip
