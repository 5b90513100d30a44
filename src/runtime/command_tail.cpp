// Taking the command tail.
#include "runtime/command_tail.h"

namespace runtime {

std::string command_tail(std::string_view raw_tail) {
  raw_tail = raw_tail.substr(0, command_tail_limit);
  std::size_t start = 0;
  while (start < raw_tail.size() && raw_tail[start] == ' ') {
    ++start;
  }
  std::string tail;
  for (char c : raw_tail.substr(start)) {
    if (c == '\r' || c == '\0') {
      break;
    }
    tail.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return tail;
}

}  // namespace runtime
