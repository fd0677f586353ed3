// The built page's files.
#include "Host/Http/StaticFiles.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

std::string Trimmed(std::string const& text) {
  size_t const first = text.find_first_not_of(" \t");
  // Text of blanks only has no first character to cut from, so it is answered before the
  // subtraction below.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The error_code overload does not throw: a missing or unreadable path simply counts as no regular
// file.
bool IsRegularFile(fs::path const& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

}  // namespace

StaticFiles::StaticFiles(std::string root) {
  std::error_code error;
  // canonical fails for a folder that does not exist; m_root then stays empty and Find refuses
  // every path. Links are resolved here because Find compares against fully resolved paths.
  fs::path const canonical = fs::canonical(root, error);
  if (!error) m_root = canonical.string();
}

bool StaticFiles::Accepts(std::string const& acceptEncoding, std::string const& coding) {
  size_t start = 0;
  while (start <= acceptEncoding.size()) {
    size_t end = acceptEncoding.find(',', start);
    if (end == std::string::npos) end = acceptEncoding.size();
    std::string const item = acceptEncoding.substr(start, end - start);
    size_t const semicolon = item.find(';');
    // The first item naming the coding decides. In "gzip;q=0, br" gzip is refused by its zero
    // weight and br is accepted without one. A parameter other than q= does not count against the
    // coding.
    if (Trimmed(item.substr(0, semicolon)) == coding) {
      if (semicolon == std::string::npos) return true;
      std::string const parameter = Trimmed(item.substr(semicolon + 1));
      return parameter.rfind("q=", 0) != 0 || std::strtod(parameter.c_str() + 2, nullptr) > 0;
    }
    start = end + 1;
  }
  return false;
}

bool StaticFiles::Find(std::string const& urlPath, std::string const& acceptEncoding, StaticFile& file) const {
  if (m_root.empty() || urlPath.empty() || urlPath[0] != '/') return false;
  // The leading slash must go, because joining an absolute path would replace the root. "//etc/x"
  // still leaves "/etc/x", which the comparison with the root below turns away.
  std::string const relative = urlPath == "/" ? std::string("index.html") : urlPath.substr(1);
  if (relative.find('\0') != std::string::npos) return false;
  // Resolving links and ".." first, then comparing with the root, keeps every
  // spelling of a way out of the folder out.
  std::error_code error;
  // The weak form tolerates a missing file, which then fails the regular-file test instead of
  // raising an error here.
  fs::path const resolved = fs::weakly_canonical(fs::path(m_root) / relative, error);
  if (error) return false;
  std::string const text = resolved.string();
  // The slash test stops sibling folders: with the root /srv/page, /srv/page-old/a.js shares the
  // prefix but has '-' where '/' must be. The size test drops the root itself.
  if (text.size() <= m_root.size() || text.compare(0, m_root.size(), m_root) != 0 || text[m_root.size()] != '/')
    return false;
  if (!IsRegularFile(resolved)) return false;

  std::string const name = resolved.filename().string();
  // Type and caching come from the plain name, before the path may change to a twin; "app.js.br"
  // would otherwise lose its script type.
  file.contentType = ContentType(name);
  file.cacheControl = IsHashedName(name) ? "public, max-age=31536000, immutable" : "no-cache";
  file.path = text;
  file.contentEncoding.clear();
  // A twin is used only beside an existing plain file, and br wins over gzip when both are
  // accepted, whatever their weights.
  if (Accepts(acceptEncoding, "br") && IsRegularFile(text + ".br")) {
    file.path = text + ".br";
    file.contentEncoding = "br";
  } else if (Accepts(acceptEncoding, "gzip") && IsRegularFile(text + ".gz")) {
    file.path = text + ".gz";
    file.contentEncoding = "gzip";
  }
  return true;
}

std::string StaticFiles::ContentType(std::string const& name) {
  static std::map<std::string, std::string> const types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".ifc", "application/octet-stream"},
  };
  // Only the last extension counts, in lower case: "app.min.JS" is looked up as ".js".
  size_t const dot = name.rfind('.');
  if (dot == std::string::npos) return "application/octet-stream";
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto const found = types.find(extension);
  return found == types.end() ? "application/octet-stream" : found->second;
}

// For "app-5ZLKVPMA.js" the part after the last '-' or '.' of the stem is "5ZLKVPMA": eight
// characters, all digits or capitals, so true. "app-settings.js" fails on its small letters.
// Digits alone pass as well, so a file named like "part-12345678.css" is cached for a year and
// must change its name when its content changes.
bool StaticFiles::IsHashedName(std::string const& name) {
  size_t const dot = name.rfind('.');
  std::string const stem = name.substr(0, dot);
  size_t const separator = stem.find_last_of("-.");
  if (separator == std::string::npos) return false;
  std::string const hash = stem.substr(separator + 1);
  if (hash.size() < 8) return false;
  for (char c : hash)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c))) return false;
  return true;
}
