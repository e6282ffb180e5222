// The thread-count choice of the settings dialog.
#pragma once

#include <string>

#include "app/session.h"

namespace strelvane::app {

// Offers all logical CPUs, all but one, half, or a typed count, stores the
// choice as the thread setting (the --threads of this run no longer counts)
// and returns the message for the settings dialog. Does not save.
std::string threadSetting(session& s);

}  // namespace strelvane::app
