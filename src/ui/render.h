// The render task: draws the record several times a second until stopped.
#pragma once

#include <functional>
#include <string_view>

#include "sys/console.h"
#include "ui/model.h"

namespace strelvane::ui {

// Where the task writes and how it learns the console size; the defaults are
// `sys::out` and `sys::termSize`.
struct renderIO {
  std::function<void(std::string_view)> write = sys::out;
  std::function<sys::termDims()> size = sys::termSize;
};

// Starts drawing `u` and returns the stop function, which returns once the
// task has drawn its last frame and ended. `u` must outlive the task. Each
// round follows a size change (clearing the screen), builds the lines, cuts
// each short of the console's last column (or, on a console smaller than
// kMinWidth x kMinHeight, shows one line that says so) and writes what
// changed; a round that takes over 30 ms doubles the interval (up to 1 s),
// faster ones bring it back by quarters towards 100 ms. After the last frame
// the cursor is put on the line below it.
std::function<void()> startRender(UI& u);
std::function<void()> startRender(UI& u, renderIO io);

}  // namespace strelvane::ui
