// Unpredictable numbers for seeds and sampled chunks, from OpenSSL's generator.
#pragma once

#include <cstdint>

namespace strelvane::server {

uint64_t SecureRandom64();

}  // namespace strelvane::server
