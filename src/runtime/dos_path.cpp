// The DOS name rules and the host lookup.
#include "runtime/dos_path.h"

#include <algorithm>

#include "runtime/cp437.h"

namespace runtime {
namespace {

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters a name may not hold after its drive.
constexpr std::string_view reserved_characters = "\"+,:;<=>[]|";

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

std::vector<std::string> split_host_directory(std::string_view directory) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= directory.size()) {
    const std::size_t end = std::min(directory.find('/', start), directory.size());
    if (end > start) {
      parts.emplace_back(directory.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

// One component held to 8.3: a name part of at most 8 characters whose 9th
// starts the extension, an extension of at most 3 whose rest is dropped.
// Gives none when the component breaks a rule.
std::optional<std::string> eight_three(std::string_view component) {
  if (component.front() == ' ' || component.front() == '.') {
    return std::nullopt;
  }
  const std::size_t dot = component.find('.');
  std::string name(component.substr(0, dot));
  std::string extension = dot == std::string_view::npos ? std::string() : std::string(component.substr(dot + 1));
  if (name.size() > 8) {
    // A "." is put in front of the 9th character; a typed "." is then the second.
    const bool typed_dot = dot != std::string_view::npos;
    extension = name.substr(8) + (typed_dot ? "." + extension : std::string());
    name.resize(8);
  }
  if (extension.find('.') != std::string::npos) {
    return std::nullopt;
  }
  extension = extension.substr(0, 3);
  return extension.empty() ? name : name + "." + extension;
}

}  // namespace

PathOutcome build_full_path(std::string_view name, const std::optional<std::string>& working_directory) {
  return build_full_path(name, Drives{.current = 'C',
                                      .exists = [](char drive) { return drive == 'C'; },
                                      .directory = [&working_directory](char) { return working_directory; }});
}

PathOutcome build_full_path(std::string_view name, const Drives& drives) {
  PathOutcome outcome;
  auto fail = [&outcome](ErrorCode code) {
    outcome.error = code;
    outcome.path = {};
    return outcome;
  };

  char drive = drives.current;
  std::string prefix;
  bool rooted = false;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper(name[0]);
    if (!drives.exists(drive)) {
      return fail(error::device_unavailable);
    }
    name.remove_prefix(2);
  } else if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) {
    // A network-style name: no drive and no current directory. Here it is
    // taken from the root of the current drive.
    prefix = "\\";
    rooted = true;
    name.remove_prefix(2);
  }

  if (prefix.empty()) {
    prefix = {drive, ':'};
  }

  while (!name.empty() && name.back() == ' ') {
    name.remove_suffix(1);
  }
  std::string text;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == '*' || c == '?' ||
        reserved_characters.find(c) != std::string_view::npos) {
      return fail(error::bad_file_name);
    }
    text.push_back(upper(c));
  }

  if (!text.empty() && is_separator(text.front())) {
    rooted = true;
    text.erase(0, 1);
  }
  if (!rooted) {
    const std::optional<std::string> working_directory = drives.directory(drive);
    if (!working_directory) {
      return fail(error::device_unavailable);
    }
    outcome.path.host_components = split_host_directory(*working_directory);
  }

  auto& host = outcome.path.host_components;
  auto& typed = outcome.path.typed_components;
  if (!text.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t end = start;
      while (end < text.size() && !is_separator(text[end])) {
        ++end;
      }
      const std::string_view component = std::string_view(text).substr(start, end - start);
      if (component.empty()) {
        return fail(error::bad_file_name);
      }
      if (component == "..") {
        if (!typed.empty()) {
          typed.pop_back();
        } else if (!host.empty()) {
          host.pop_back();
        } else {
          return fail(error::bad_file_name);
        }
      } else if (component != ".") {
        std::optional<std::string> held = eight_three(component);
        if (!held) {
          return fail(error::bad_file_name);
        }
        typed.push_back(std::move(*held));
      }
      if (end == text.size()) {
        break;
      }
      start = end + 1;
    }
  }

  std::string full_path = prefix;
  for (const std::string& component : typed) {
    full_path += "\\" + component;
  }
  if (typed.empty()) {
    full_path += "\\";
  }
  if (full_path.size() > full_path_limit) {
    return fail(error::bad_file_name);
  }
  outcome.path.full_path = std::move(full_path);
  outcome.path.drive = drive;
  return outcome;
}

std::optional<std::string> pick_entry(std::string_view name, const std::vector<std::string>& entries) {
  std::optional<std::string> best;
  for (const std::string& entry : entries) {
    if (entry == name) {
      return entry;
    }
    if (equal_ignoring_case(entry, name) && (!best || entry < *best)) {
      best = entry;
    }
  }
  return best;
}

std::string host_name(std::string_view typed_component) { return cp437_to_utf8(typed_component); }

std::string plain_host_path(const BuiltPath& path) {
  std::string result;
  for (const std::string& component : path.host_components) {
    result += '/';
    result += component;
  }
  for (const std::string& component : path.typed_components) {
    result += '/';
    result += host_name(component);
  }
  return result.empty() ? std::string("/") : result;
}

}  // namespace runtime
