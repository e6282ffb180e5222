// A Windows command line: a program receives one text and splits it into its
// arguments by the C runtime's rules, so a program started with a list of
// arguments is given them quoted by those rules.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace strelvane::sys {

// `arg` as one word of a command line: unchanged when it is not empty and
// holds no blank, tab, newline or quote; otherwise in quotes, with each quote
// and the backslashes before a quote or the closing quote doubled so that
// they come back as they were.
std::string QuoteArgument(std::string_view arg);

// The words quoted and joined with single blanks.
std::string JoinCommandLine(std::span<const std::string> words);

}  // namespace strelvane::sys
