// printf-style formatting of the agent's log lines and error texts.
#pragma once

#include <string>

namespace strelvane::agent {

std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace strelvane::agent
