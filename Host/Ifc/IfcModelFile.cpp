// Packing the IFC file a project keeps.
#include "Host/Ifc/IfcModelFile.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "Host/Util/Gzip.h"
#include "Host/Util/Sha256.h"

namespace IfcModelFile {

// Feeds the same blocks of at most 1 MiB to the hash and the gzip writer, so both describe the
// bytes that were counted. The result is cleared first, and a failed open or read returns with it
// still empty.
HostStatus Pack(char const* path, StoredModelFile& file) {
  file = StoredModelFile();
  std::ifstream in(path, std::ios::binary);
  if (!in) return HostStatus::Error(HostError::Io, std::string("cannot open ") + path);
  Gzip::Writer packed;
  Sha256 hash;
  uint64_t size = 0;
  std::vector<char> buffer(size_t(1) << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::string_view const piece(buffer.data(), static_cast<size_t>(in.gcount()));
    hash.Add(piece);
    packed.Add(piece);
    size += piece.size();
  }
  // Reaching the end of the file sets the fail bit too, so only bad() tells a read error from a
  // normal end.
  if (in.bad()) return HostStatus::Error(HostError::Io, std::string("reading ") + path + " failed");
  file.hash = hash.HexDigest();
  if (!packed.Finish() || file.hash.empty())
    return HostStatus::Error(HostError::Io, std::string("packing ") + path + " failed");
  file.name = std::filesystem::path(path).filename().string();
  file.size = size;
  file.encoding = "gzip";
  file.data = packed.Packed();
  return HostStatus::Ok();
}

}  // namespace IfcModelFile
