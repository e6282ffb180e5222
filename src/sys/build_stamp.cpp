/*
 * The macros must keep BuildStamp's field order: version, revision, modified.
 */
#include "sys/build_stamp.h"

#include "build_info.h"

namespace strelvane::sys {

BuildStamp buildStamp() { return {STRELVANE_VERSION, STRELVANE_REVISION, STRELVANE_MODIFIED}; }

}  // namespace strelvane::sys
