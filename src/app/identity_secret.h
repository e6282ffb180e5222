// The installation's identity secret: what binds the player's ranked identity
// on a server to this installation (the agent shows each server only a key
// derived from it). 32 random bytes as 64 hexadecimal digits in the file
// `identity` of the settings folder, created readable by its owner alone on
// first use; never shown and never logged.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace strelvane::app {

// configDir()/identity
std::filesystem::path identityPath();

// The secret, created when the file is missing. A file that does not hold one
// is an error (it is never replaced: the identity it held would be lost).
Result<std::string> identitySecret();

}  // namespace strelvane::app
