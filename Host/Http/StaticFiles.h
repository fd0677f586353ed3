// The built page's files as the server sends them: a URL path is looked up below
// the page's folder only ("/" is index.html), with its media type, how long a
// browser may keep it, and the twin compressed at build time (name.br, name.gz)
// when the browser accepts that encoding. Nothing is compressed while serving.
#pragma once

#include <string>

struct StaticFile {
  std::string path;           // the file to send
  std::string contentType;
  std::string contentEncoding;   // "br", "gzip" or empty
  std::string cacheControl;
};

class StaticFiles {
 public:
  explicit StaticFiles(std::string root);

  // False when urlPath names no regular file below the root (also for a path
  // that would leave it).
  bool Find(std::string const& urlPath, std::string const& acceptEncoding, StaticFile& file) const;

  static std::string ContentType(std::string const& name);
  // Accept-Encoding lists the coding, and not with "q=0".
  static bool Accepts(std::string const& acceptEncoding, std::string const& coding);
  // A name whose last part before the extension is a content hash ("app-5ZLKVPMA.js"):
  // its content never changes, so it may be kept for good.
  static bool IsHashedName(std::string const& name);

 private:
  std::string m_root;   // canonical, empty when the folder does not exist
};
