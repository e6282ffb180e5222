#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "sys/config_home.h"

namespace strelvane::sys {

std::filesystem::path configHome() {
  wchar_t* folder = nullptr;
  std::filesystem::path home = ".";
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) home = folder;
  CoTaskMemFree(folder);  // also after a failure
  return home;
}

}  // namespace strelvane::sys
