# Precompiled headers, each set compiled once by a target of its own and
# reused by the targets that include it (the standard library by every
# library and program, GoogleTest for the tests, Asio and Beast for the few
# files that speak WebSocket). Parsing these headers is a large part of a
# clean build on a small machine.
#
#   strelvane_pch(TARGET std|test|net)

set(strelvane_pch_std
  <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <condition_variable> <cstddef> <cstdint>
  <cstring> <expected> <functional> <limits> <memory> <mutex> <optional> <span> <stop_token> <string>
  <string_view> <system_error> <thread> <utility> <vector>)

add_library(strelvane_pch_std OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp)
target_precompile_headers(strelvane_pch_std PRIVATE ${strelvane_pch_std})

add_library(strelvane_pch_test OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp)
target_link_libraries(strelvane_pch_test PRIVATE GTest::gmock)
target_precompile_headers(strelvane_pch_test PRIVATE ${strelvane_pch_std} <gtest/gtest.h> <gmock/gmock.h>)

function(strelvane_pch target set)
  target_precompile_headers(${target} REUSE_FROM strelvane_pch_${set})
endfunction()

# The networking set needs the boost_net target (src/sys) for Asio's and
# Beast's separate-compilation settings; src/sys calls this once it exists.
function(strelvane_define_net_pch)
  add_library(strelvane_pch_net OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp)
  target_link_libraries(strelvane_pch_net PRIVATE boost_net)
  target_precompile_headers(strelvane_pch_net PRIVATE ${strelvane_pch_std}
    <boost/asio/connect.hpp> <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp> <boost/asio/post.hpp>
    <boost/asio/ssl.hpp> <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp> <boost/beast/core.hpp>
    <boost/beast/http.hpp> <boost/beast/ssl.hpp> <boost/beast/websocket.hpp> <boost/beast/websocket/ssl.hpp>)
endfunction()
