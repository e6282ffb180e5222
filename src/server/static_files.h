// The site's static files (src/server/www/), compiled into the server by the
// build (embed_www.cmake writes static_files_data.cpp): the watch page's
// HTML, its scripts and the style sheet, served under /static/ (and
// watch.html at /watch/N).
#pragma once

#include <string_view>

namespace strelvane::server {

struct StaticFile {
  std::string_view name;  // "watch.js"
  std::string_view contentType;
  std::string_view body;
};

// The file of that name; null when there is none.
const StaticFile* FindStaticFile(std::string_view name);

}  // namespace strelvane::server
