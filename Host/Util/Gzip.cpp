// gzip members written and read with zlib's stream functions.
#include "Host/Util/Gzip.h"

#include <algorithm>

namespace Gzip {
namespace {

// windowBits 15 plus 16: a gzip header and trailer instead of zlib's own.
constexpr int GzipWindowBits = 15 + 16;
constexpr size_t ChunkSize = size_t(1) << 16;

}  // namespace

Writer::Writer() {
  m_ok = deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Writer::~Writer() {
  if (m_ok) deflateEnd(&m_stream);
}

bool Writer::Deflate(std::string_view piece, int flush) {
  m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  m_stream.avail_in = static_cast<uInt>(piece.size());
  int rc = Z_OK;
  do {
    size_t const used = m_packed.size();
    m_packed.resize(used + ChunkSize);
    m_stream.next_out = reinterpret_cast<Bytef*>(m_packed.data() + used);
    m_stream.avail_out = static_cast<uInt>(ChunkSize);
    rc = deflate(&m_stream, flush);
    m_packed.resize(used + ChunkSize - m_stream.avail_out);
    if (rc == Z_STREAM_ERROR) return false;
  } while (m_stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  return true;
}

bool Writer::Add(std::string_view piece) {
  if (!m_ok) return false;
  // zlib counts input in uInt: a larger piece goes in parts.
  constexpr size_t MaxPiece = size_t(1) << 30;
  while (m_ok && !piece.empty()) {
    size_t const size = std::min(piece.size(), MaxPiece);
    m_ok = Deflate(piece.substr(0, size), Z_NO_FLUSH);
    piece.remove_prefix(size);
  }
  return m_ok;
}

bool Writer::Finish() {
  if (!m_ok) return false;
  m_ok = Deflate({}, Z_FINISH);
  return m_ok;
}

bool Unpack(std::string_view packed, std::string& out) {
  out.clear();
  if (!IsGzip(packed)) return false;
  while (!packed.empty()) {
    z_stream stream{};
    if (inflateInit2(&stream, GzipWindowBits) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    // What SQLite stores is below 1 GB, so uInt holds the length.
    stream.avail_in = static_cast<uInt>(std::min<size_t>(packed.size(), size_t(1) << 30));
    int rc = Z_OK;
    while (rc == Z_OK) {
      size_t const used = out.size();
      out.resize(used + ChunkSize);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      stream.avail_out = static_cast<uInt>(ChunkSize);
      rc = inflate(&stream, Z_NO_FLUSH);
      out.resize(used + ChunkSize - stream.avail_out);
      // With fresh room to write, no progress means the input ended before the member did.
      if (rc == Z_BUF_ERROR) break;
    }
    size_t const consumed = packed.size() - stream.avail_in;
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) return false;
    packed.remove_prefix(consumed);
  }
  return true;
}

bool IsGzip(std::string_view bytes) {
  return bytes.size() >= 18 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

}  // namespace Gzip
