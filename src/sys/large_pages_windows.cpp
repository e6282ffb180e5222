// Windows gives large pages only to an account that holds the lock-memory
// privilege (an administrator grants it), and only once the process has
// switched it on; they are never paged out. Without it, or when the system
// has no run of free large pages left, the memory comes in ordinary pages.
#include <windows.h>

#include "sys/large_pages.h"

namespace strelvane::sys {
namespace {

// Switches the lock-memory privilege on for this process, once: true when
// the account holds it.
bool lockMemoryPrivilege() {
  static const bool enabled = [] {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool ok = LookupPrivilegeValueW(nullptr, SE_LOCK_MEMORY_NAME, &privileges.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
              GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED: the account lacks it
    CloseHandle(token);
    return ok;
  }();
  return enabled;
}

std::shared_ptr<void> owned(void* mem) {
  return std::shared_ptr<void>(mem, [](void* p) { VirtualFree(p, 0, MEM_RELEASE); });
}

}  // namespace

std::shared_ptr<void> AllocLargePages(size_t bytes) {
  if (bytes == 0) return nullptr;
  // Fresh pages of VirtualAlloc are zeroed.
  if (const size_t large = GetLargePageMinimum(); large > 0 && lockMemoryPrivilege()) {
    const size_t size = (bytes + large - 1) / large * large;
    if (void* mem = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE)) {
      return owned(mem);
    }
  }
  void* mem = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return mem != nullptr ? owned(mem) : nullptr;
}

}  // namespace strelvane::sys
