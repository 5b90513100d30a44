// Parsing the options: one pass over the leading arguments, the known
// options and their values as small tables.
#include "bulletin/options.h"

#include <cstdio>
#include <optional>

#ifndef TARVIN_VERSION
#error "TARVIN_VERSION is set by the build from the project's version"
#endif

namespace bulletin {
namespace {

struct FormatName {
  std::string_view name;
  Dialect dialect;
};

constexpr FormatName format_names[] = {
    {"at", Dialect::At},        {"ansi", Dialect::Ansi},   {"pipe", Dialect::Pipe},
    {"ctrl-a", Dialect::CtrlA}, {"plain", Dialect::Plain},
};

struct CharsetName {
  std::string_view name;
  runtime::Charset charset;
};

constexpr CharsetName charset_names[] = {
    {"utf-8", runtime::Charset::Utf8},
    {"cp437", runtime::Charset::Cp437},
};

template <typename Name, std::size_t Count>
const Name* find_name(const Name (&names)[Count], std::string_view wanted) {
  for (const Name& name : names) {
    if (name.name == wanted) {
      return &name;
    }
  }
  return nullptr;
}

// The text as the complaint quotes it: a control byte, which could upset the
// terminal the complaint lands on, as '?'.
std::string shown(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      c = '?';
    }
  }
  return result;
}

CommandLine refused(std::string_view problem) {
  CommandLine result;
  result.request = Request::Refuse;
  result.complaint = "tarvin: " + std::string(problem) + "\nTry 'tarvin --help'.\n";
  return result;
}

constexpr std::string_view help =
    "Usage: tarvin [OPTION]... [--] NAME\n"
    "Shows the day-counter bulletin on the terminal, writes it to the BBS display\n"
    "file NAME and holds the page for ten seconds or until a key is pressed.\n"
    "\n"
    "  --format=FORMAT    file codes: at (the default), ansi, pipe, ctrl-a, plain\n"
    "  --no-hold          end as soon as the page is done, without the hold\n"
    "  --charset=CHARSET  console page as utf-8 (the default) or cp437, for a door\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Options end at the first argument that does not begin with '--'; a lone '--'\n"
    "ends them too, so 'tarvin -- --X.BBS' names the file --X.BBS.\n"
    "The manual: man tarvin (on Windows: TARVIN.TXT beside tarvin.exe)\n";

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine result;
  bool help_asked = false;
  bool version_asked = false;
  std::size_t at = 0;
  for (; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (argument == "--") {
      ++at;
      break;
    }
    if (!argument.starts_with("--")) {
      break;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::optional<std::string_view> value =
        equals == std::string_view::npos ? std::nullopt : std::optional(argument.substr(equals + 1));

    if (name == "--help" || name == "--version" || name == "--no-hold") {
      if (value) {
        return refused("option '" + shown(name) + "' takes no value");
      }
      if (name == "--help") {
        help_asked = true;
      } else if (name == "--version") {
        version_asked = true;
      } else {
        result.run.hold = Hold::Skip;
      }
    } else if (name == "--format" || name == "--charset") {
      if (!value) {
        return refused("option '" + shown(name) + "' needs a value, as in '" + shown(name) + "=" +
                       (name == "--format" ? "pipe" : "cp437") + "'");
      }
      if (name == "--format") {
        const FormatName* format = find_name(format_names, *value);
        if (format == nullptr) {
          return refused("unknown format '" + shown(*value) + "'");
        }
        result.run.format = format->dialect;
      } else {
        const CharsetName* charset = find_name(charset_names, *value);
        if (charset == nullptr) {
          return refused("unknown charset '" + shown(*value) + "'");
        }
        result.charset = charset->charset;
      }
    } else {
      return refused("unknown option '" + shown(argument) + "'");
    }
  }
  result.words = arguments.subspan(at);
  result.request = help_asked ? Request::Help : version_asked ? Request::Version : Request::Run;
  return result;
}

std::string_view help_text() { return help; }

std::string version_text() { return std::string("tarvin ") + TARVIN_VERSION + "\n"; }

namespace {

void write_all(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::optional<int> answer_without_run(const CommandLine& command_line) {
  switch (command_line.request) {
    case Request::Refuse: write_all(stderr, command_line.complaint); return refused_exit_status;
    case Request::Help: write_all(stdout, help_text()); return 0;
    case Request::Version: write_all(stdout, version_text()); return 0;
    case Request::Run: break;
  }
  return std::nullopt;
}

int report_result(const RunResult& result) {
  if (!result.reason.empty()) {
    write_all(stderr, result.reason + "\n");
  }
  return result.exit_status;
}

}  // namespace bulletin
