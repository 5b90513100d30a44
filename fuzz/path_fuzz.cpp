// Any bytes as a command line: taking the tail and building the path never
// crashes and never lets anything but a path rule's code escape. A built
// path stays within the limit and holds no character the rules forbid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/command_tail.h"
#include "runtime/dos_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string tail = runtime::command_tail(raw);
  if (tail.size() > runtime::command_tail_limit || (!tail.empty() && tail.front() == ' ')) {
    std::abort();
  }
  for (const auto& working_directory : {std::optional<std::string>("/bbs/display"), std::optional<std::string>()}) {
    const runtime::PathOutcome outcome = runtime::build_full_path(tail, working_directory);
    if (outcome.error != runtime::error::none) {
      if (outcome.error != runtime::error::bad_file_name && outcome.error != runtime::error::device_unavailable) {
        std::abort();
      }
      continue;
    }
    const std::string& built = outcome.path.full_path;
    if (built.size() > runtime::full_path_limit) {
      std::abort();
    }
    for (std::size_t at = 0; at < built.size(); ++at) {
      const auto c = static_cast<unsigned char>(built[at]);
      const bool drive_colon = at == 1 && c == ':';
      if (c < 32 || c == '*' || c == '?' || (c >= 'a' && c <= 'z') ||
          (!drive_colon && std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos)) {
        std::abort();
      }
    }
    for (const std::string& component : outcome.path.typed_components) {
      // 8.3: a name part of 1 to 8 characters, at most one ".", an extension of at most 3.
      const std::size_t dot = component.find('.');
      const std::size_t name_length = dot == std::string::npos ? component.size() : dot;
      if (component.empty() || name_length == 0 || name_length > 8 || component.front() == ' ' ||
          (dot != std::string::npos &&
           (component.find('.', dot + 1) != std::string::npos || component.size() - dot - 1 > 3))) {
        std::abort();
      }
    }
  }
  return 0;
}
