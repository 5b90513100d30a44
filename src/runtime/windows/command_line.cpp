// The command tail from the process's command line.
#include "runtime/windows/command_line.h"

#include <algorithm>

#include "runtime/windows/win_api.h"

namespace runtime::windows {

namespace {

// The code page of the PC text screen and of the display file.
constexpr UINT cp437 = 437;

}  // namespace

std::wstring_view after_program_name(std::wstring_view command_line) {
  std::size_t end = 0;
  if (!command_line.empty() && command_line.front() == L'"') {
    const std::size_t closing = command_line.find(L'"', 1);
    end = closing == std::wstring_view::npos ? command_line.size() : closing + 1;
  } else {
    end = command_line.find_first_of(L" \t");
    if (end == std::wstring_view::npos) {
      end = command_line.size();
    }
  }
  std::wstring_view rest = command_line.substr(end);
  while (!rest.empty() && rest.front() == L' ') {
    rest.remove_prefix(1);
  }
  return rest;
}

std::string to_cp437(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  // A character of code page 437 is one byte, and nothing becomes more than
  // one, so the tail's length in UTF-16 units is room enough.
  std::string bytes(text.size(), '?');
  BOOL used_default = FALSE;
  const int written = WideCharToMultiByte(cp437, WC_NO_BEST_FIT_CHARS, text.data(), length, bytes.data(),
                                          static_cast<int>(bytes.size()), "?", &used_default);
  if (written <= 0) {
    // The conversion itself failed: nothing of the name can be trusted, and
    // every character stays the "?" that the name rules refuse.
    return bytes;
  }
  bytes.resize(static_cast<std::size_t>(written));
  return bytes;
}

std::string command_tail_of(std::wstring_view command_line) { return to_cp437(after_program_name(command_line)); }

OptionsAndTail split_options(std::string_view tail) {
  OptionsAndTail split;
  std::size_t at = tail.find_first_not_of(' ');
  while (at != std::string_view::npos) {
    const std::size_t end = std::min(tail.find(' ', at), tail.size());
    const std::string_view word = tail.substr(at, end - at);
    if (!word.starts_with("--")) {
      break;
    }
    at = tail.find_first_not_of(' ', end);
    if (word == "--") {
      break;
    }
    split.options.emplace_back(word);
  }
  if (at != std::string_view::npos) {
    split.tail = tail.substr(at);
  }
  return split;
}

std::string cut_to_limit(std::string tail) {
  if (tail.size() > command_line_limit) {
    tail.resize(command_line_limit);
  }
  return tail;
}

}  // namespace runtime::windows
