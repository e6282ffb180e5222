// Annotations for Clang's thread-safety analysis (-Wthread-safety): which
// lock guards a member, which functions need it held. They expand to Clang's
// attributes under Clang and to nothing under other compilers.
#pragma once

#if defined(__clang__)
#define STRELVANE_TSA(x) __attribute__((x))
#else
#define STRELVANE_TSA(x)
#endif

#define CAPABILITY(x) STRELVANE_TSA(capability(x))
#define SCOPED_CAPABILITY STRELVANE_TSA(scoped_lockable)
#define GUARDED_BY(x) STRELVANE_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) STRELVANE_TSA(pt_guarded_by(x))
#define REQUIRES(...) STRELVANE_TSA(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) STRELVANE_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) STRELVANE_TSA(release_capability(__VA_ARGS__))
#define EXCLUDES(...) STRELVANE_TSA(locks_excluded(__VA_ARGS__))
