// The benchmark: runs the real program in a real pseudo-terminal, as a sysop
// would start it from a shell, and measures what the run costs and how it
// feels: the CPU time of a whole run that sits out its ten-second hold, how
// fast a key ends the hold, how long the hold lasts, how many bytes go to the
// terminal for the screen page, and how many writes reach the display file.
// Each figure is printed against its target with PASS or FAIL, and the exit
// status is non-zero when any figure misses.
//
// Moments are taken from the outside, with the monotonic clock:
//   the page's completion  the arrival on the terminal of the bytes after
//                          which "@PAUSE@" shows and the keyboard is in
//                          non-canonical mode (the page's last line)
//   the hold's start       the first look at /proc/<pid>/syscall that finds
//                          the program blocked in a sleeping call
//   the program's end      a pidfd of the program becoming readable, before
//                          anything reaps it
// The CPU time is the reaped child's user and system time, the growth of
// RUSAGE_CHILDREN across the run. The writes to the display file are noted
// by a small library preloaded into the program (write_counter.cpp).
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pty_run.h"
#include "support/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The targets. The hold is 182 ticks of the PC system timer, which runs at
// 1193182 / 65536 Hz.
constexpr double cpu_target_s = 0.020;
constexpr double latency_target_s = 0.015;
constexpr double hold_ticks = 182;
constexpr double hold_target_s = hold_ticks * 65536.0 / 1193182.0;
constexpr double hold_tolerance_s = 0.005;
constexpr double bytes_ratio_target = 1.5;
constexpr std::size_t file_buffer_bytes = 512;

// The key that ends a hold: an ordinary key, none of the request keys.
constexpr std::string_view ending_key = "x";
// What the program is asked to write; it creates it upper-cased.
constexpr const char* display_file_argument = "bench.bbs";
constexpr std::string_view pause_marker = "@PAUSE@";

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double seconds(const timeval& value) {
  return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

void sleep_us(long microseconds) {
  const timespec pause{.tv_sec = 0, .tv_nsec = microseconds * 1000};
  nanosleep(&pause, nullptr);
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double largest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string format(const char* pattern, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Tells when a process has ended without reaping it, so that whoever reaps
// it later still gets its status and its resource usage.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid) : pid_(pid), fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~ExitWatch() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;

  // Whether the process has ended, waiting up to timeout_ms for it.
  bool ended(int timeout_ms) const {
    if (fd_ >= 0) {
      pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
      int polled = 0;
      do {
        polled = ::poll(&ready, 1, timeout_ms);
      } while (polled < 0 && errno == EINTR);
      return polled > 0;
    }
    // Without pidfds: look every 100 microseconds.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        return true;
      }
      if (Clock::now() >= deadline) {
        return false;
      }
      sleep_us(100);
    }
  }

 private:
  pid_t pid_;
  int fd_;
};

// Whether the process is blocked in one of the calls a timed wait sleeps in.
bool sleeping_in_wait(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(file >> number)) {
    return false;  // "running", or the process is gone
  }
  const long sleeping_calls[] = {
      SYS_ppoll,      SYS_pselect6, SYS_clock_nanosleep, SYS_nanosleep, SYS_epoll_pwait,
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
  };
  return std::find(std::begin(sleeping_calls), std::end(sleeping_calls), number) != std::end(sleeping_calls);
}

rusage children_usage() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage;
}

// The row that shows the pause marker, or 0.
int pause_row(const VtermScreen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.row_text(row).find(pause_marker) != std::string::npos) {
      return row;
    }
  }
  return 0;
}

// What the page amounts to as plain text: each row's glyphs in UTF-8 up to
// its last non-blank, and a CR LF after each row.
std::size_t visible_bytes(const VtermScreen& screen, int last_row) {
  std::size_t total = 0;
  for (int row = 1; row <= last_row; ++row) {
    total += screen.row_text(row).size() + 2;
  }
  return total;
}

struct WriteNote {
  std::string call;
  std::string path;
  long long asked = 0;
  long long written = 0;
};

std::vector<WriteNote> read_write_log(const std::string& path) {
  std::vector<WriteNote> notes;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    WriteNote note;
    // The path has no blanks: it is the benchmark's own run folder.
    if (fields >> note.call >> note.path >> note.asked >> note.written) {
      notes.push_back(note);
    }
  }
  return notes;
}

struct Setup {
  std::string program;
  std::string write_counter;
  std::string work_root;
  std::string tz;
};

enum class Ending { sit_out_the_hold, key_during_the_hold };
enum class Writes { not_counted, counted };

struct Observation {
  std::string trouble;  // empty when the run went as a run should
  std::optional<PtyRun::ExitStatus> status;
  double start_to_page_s = 0;
  double page_to_exit_s = 0;
  double sleep_seen_to_exit_s = 0;
  double key_to_exit_s = 0;
  int page_rows = 0;
  std::size_t raw_page_bytes = 0;
  std::size_t visible_page_bytes = 0;
  double user_s = 0;
  double system_s = 0;
  std::string file_name;
  long long file_bytes = -1;
  std::vector<WriteNote> writes;
};

std::string make_run_folder(const std::string& root) {
  std::string pattern = root + "/run-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a run folder in " + root + ": " + std::strerror(errno));
  }
  char resolved[PATH_MAX];
  if (::realpath(pattern.c_str(), resolved) == nullptr) {
    throw std::runtime_error("cannot resolve " + pattern);
  }
  return resolved;
}

// The regular files the run left in its folder, by name.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* stream = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    ::closedir(stream);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void remove_folder(const std::string& folder) {
  for (const std::string& name : files_in(folder)) {
    ::unlink((folder + "/" + name).c_str());
  }
  ::rmdir(folder.c_str());
}

Observation observe(const Setup& setup, Ending ending, Writes writes) {
  Observation seen;
  const std::string folder = make_run_folder(setup.work_root);
  const std::string write_log = folder + ".writes";

  PtyRun::Options options;
  options.argv = {setup.program, display_file_argument};
  options.working_directory = folder;
  options.environment = {{"TZ", setup.tz}};
  if (writes == Writes::counted) {
    options.environment.emplace_back("LD_PRELOAD", setup.write_counter);
    options.environment.emplace_back("TARVIN_BENCH_WATCH_DIR", folder);
    options.environment.emplace_back("TARVIN_BENCH_WRITE_LOG", write_log);
  }

  const rusage usage_before = children_usage();
  {
    const auto started = Clock::now();
    PtyRun run(options);
    const ExitWatch watch(run.pid());

    // The page: pump until its last line shows with the keyboard taken; the
    // moment is the arrival of the bytes that completed it.
    bool page_complete = false;
    Clock::time_point page_done{};
    Clock::time_point last_arrival = started;
    const auto page_deadline = started + 5s;
    while (Clock::now() < page_deadline && !watch.ended(0)) {
      if (run.pump(20) > 0) {
        last_arrival = Clock::now();
      }
      const int row = pause_row(run.screen());
      if (row > 0 && (run.terminal_settings().c_lflag & ICANON) == 0) {
        page_complete = true;
        page_done = last_arrival;
        seen.page_rows = row;
        seen.raw_page_bytes = run.output().size();
        seen.visible_page_bytes = visible_bytes(run.screen(), row);
        seen.start_to_page_s = seconds(page_done - started);
        break;
      }
    }
    if (!page_complete) {
      seen.trouble = watch.ended(0) ? "the program ended before its page was complete"
                                    : "the page was not complete 5 s after the start";
    }

    // The hold: the program asleep in its wait.
    bool sleep_seen = false;
    Clock::time_point sleep_start{};
    const auto sleep_deadline = Clock::now() + 5s;
    while (page_complete && Clock::now() < sleep_deadline && !watch.ended(0)) {
      if (sleeping_in_wait(run.pid())) {
        sleep_seen = true;
        sleep_start = Clock::now();
        break;
      }
      run.pump(0);
      sleep_us(200);
    }
    if (page_complete && !sleep_seen) {
      seen.trouble = "the program was not seen asleep in its hold within 5 s";
    }

    Clock::time_point key_sent{};
    if (ending == Ending::key_during_the_hold && sleep_seen) {
      key_sent = Clock::now();
      run.send(ending_key);
    }

    // The end, before anything reaps the program. The benchmark blocks in
    // one call meanwhile: waking up every few milliseconds would make timer
    // interrupts that end the program's sleep earlier than on an idle
    // machine. Nothing is drawn during the hold, and what the end draws fits
    // in the terminal's buffer, so the output can wait.
    const bool ended = watch.ended(20'000);
    const auto exited = Clock::now();
    if (!ended) {
      seen.trouble = "the program had not ended 20 s after its hold began";
    } else {
      if (page_complete) {
        seen.page_to_exit_s = seconds(exited - page_done);
      }
      if (sleep_seen) {
        seen.sleep_seen_to_exit_s = seconds(exited - sleep_start);
      }
      if (ending == Ending::key_during_the_hold && sleep_seen) {
        seen.key_to_exit_s = seconds(exited - key_sent);
      }
      seen.status = run.wait_exit(2s);
      if (seen.status && (seen.status->signalled || seen.status->code != 0)) {
        seen.trouble = seen.status->signalled ? format("the program died of signal %d", seen.status->signal)
                                              : format("the program ended with status %d", seen.status->code);
      }
    }
  }  // A run still going is killed and reaped here.
  const rusage usage_after = children_usage();
  seen.user_s = seconds(usage_after.ru_utime) - seconds(usage_before.ru_utime);
  seen.system_s = seconds(usage_after.ru_stime) - seconds(usage_before.ru_stime);

  const std::vector<std::string> names = files_in(folder);
  if (names.size() == 1) {
    seen.file_name = names.front();
    struct stat status {};
    if (::stat((folder + "/" + seen.file_name).c_str(), &status) == 0) {
      seen.file_bytes = status.st_size;
    }
  } else if (seen.trouble.empty()) {
    seen.trouble = format("the run left %zu files instead of one display file", names.size());
  }
  if (writes == Writes::counted) {
    seen.writes = read_write_log(write_log);
    ::unlink(write_log.c_str());
  }
  remove_folder(folder);
  return seen;
}

struct Row {
  std::string figure;
  std::string measured;
  std::string target;
  bool pass = false;
};

std::string cpu_model() {
  std::ifstream file("/proc/cpuinfo");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown";
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

struct Arguments {
  Setup setup;
  std::string results_path;
  std::string revision;
  int hold_runs = 3;
  int key_runs = 10;
};

[[noreturn]] void usage_error(const std::string& what) {
  std::fprintf(stderr,
               "tarvin_bench: %s\n"
               "usage: tarvin_bench [--program PATH] [--write-counter PATH] [--work DIR] [--results FILE]\n"
               "                    [--revision TEXT] [--hold-runs N] [--key-runs N]\n",
               what.c_str());
  std::exit(2);
}

Arguments parse_arguments(int argc, char** argv) {
  Arguments arguments;
  arguments.setup.program = TARVIN_BINARY;
  arguments.setup.write_counter = TARVIN_WRITE_COUNTER;
  arguments.setup.work_root = "/tmp";
  const char* tz = std::getenv("TZ");
  arguments.setup.tz = tz != nullptr && *tz != '\0' ? tz : "America/New_York";
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) {
      usage_error("no value after " + name);
    }
    const std::string value = argv[++i];
    if (name == "--program") {
      arguments.setup.program = value;
    } else if (name == "--write-counter") {
      arguments.setup.write_counter = value;
    } else if (name == "--work") {
      arguments.setup.work_root = value;
    } else if (name == "--results") {
      arguments.results_path = value;
    } else if (name == "--revision") {
      arguments.revision = value;
    } else if (name == "--hold-runs") {
      arguments.hold_runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--key-runs") {
      arguments.key_runs = std::max(1, std::atoi(value.c_str()));
    } else {
      usage_error("unknown option " + name);
    }
  }
  return arguments;
}

// The program must run on the real clock and unobserved, whatever the
// shell that started the benchmark had preloaded.
void clean_environment() {
  ::unsetenv("LD_PRELOAD");
  std::vector<std::string> faked;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("FAKETIME", 0) == 0) {
      faked.push_back(text.substr(0, text.find('=')));
    }
  }
  for (const std::string& name : faked) {
    ::unsetenv(name.c_str());
  }
}

void print_table(const std::vector<Row>& rows) {
  std::size_t widths[3] = {6, 8, 6};
  for (const Row& row : rows) {
    widths[0] = std::max(widths[0], row.figure.size());
    widths[1] = std::max(widths[1], row.measured.size());
    widths[2] = std::max(widths[2], row.target.size());
  }
  const auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    std::printf("%-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), a.c_str(), static_cast<int>(widths[1]),
                b.c_str(), static_cast<int>(widths[2]), c.c_str(), d.c_str());
  };
  line("figure", "measured", "target", "result");
  line(std::string(widths[0], '-'), std::string(widths[1], '-'), std::string(widths[2], '-'), "------");
  for (const Row& row : rows) {
    line(row.figure, row.measured, row.target, row.pass ? "PASS" : "FAIL");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = parse_arguments(argc, argv);
  const Setup& setup = arguments.setup;
  clean_environment();
  ::mkdir(setup.work_root.c_str(), 0755);
  if (::access(setup.program.c_str(), X_OK) != 0) {
    usage_error("no program at " + setup.program);
  }

  std::vector<std::string> details;
  std::vector<std::string> troubles;
  const auto note_trouble = [&](const std::string& run, const Observation& seen) {
    if (!seen.trouble.empty()) {
      troubles.push_back(run + ": " + seen.trouble);
    }
  };

  // The hold runs: each sits out the whole hold with no key.
  std::vector<Observation> holds;
  for (int i = 1; i <= arguments.hold_runs; ++i) {
    std::fprintf(stderr, "hold run %d of %d (about 10 s) ...\n", i, arguments.hold_runs);
    holds.push_back(observe(setup, Ending::sit_out_the_hold, Writes::not_counted));
    const Observation& seen = holds.back();
    note_trouble(format("hold run %d", i), seen);
    details.push_back(
        format("hold run %d: cpu %.2f ms (user %.2f, system %.2f); start to page %.2f ms; page to exit %.4f s; "
               "sleep seen to exit %.4f s; page %zu bytes sent, %zu visible (rows 1 to %d); file %s, %lld bytes",
               i, (seen.user_s + seen.system_s) * 1e3, seen.user_s * 1e3, seen.system_s * 1e3,
               seen.start_to_page_s * 1e3, seen.page_to_exit_s, seen.sleep_seen_to_exit_s, seen.raw_page_bytes,
               seen.visible_page_bytes, seen.page_rows, seen.file_name.c_str(), seen.file_bytes));
  }

  // The key runs: a key as soon as the program sleeps in its hold.
  std::vector<Observation> keys;
  for (int i = 1; i <= arguments.key_runs; ++i) {
    keys.push_back(observe(setup, Ending::key_during_the_hold, Writes::not_counted));
    note_trouble(format("key run %d", i), keys.back());
  }
  {
    std::string line = "key runs, key to exit (ms):";
    for (const Observation& seen : keys) {
      line += format(" %.3f", seen.key_to_exit_s * 1e3);
    }
    details.push_back(line);
  }

  // One run with the write counter preloaded, ended by a key.
  std::fprintf(stderr, "write-count run ...\n");
  const Observation counted = observe(setup, Ending::key_during_the_hold, Writes::counted);
  note_trouble("write-count run", counted);

  std::vector<Row> rows;

  // 1. CPU time of a whole run with the full hold.
  {
    std::vector<double> cpu;
    bool all_good = true;
    for (const Observation& seen : holds) {
      cpu.push_back(seen.user_s + seen.system_s);
      all_good = all_good && seen.trouble.empty();
    }
    rows.push_back({"CPU, whole run with 10 s hold, no key",
                    format("median %.2f ms, max %.2f ms (%zu runs)", median(cpu) * 1e3, largest(cpu) * 1e3, cpu.size()),
                    format("< %.0f ms", cpu_target_s * 1e3), all_good && largest(cpu) < cpu_target_s});
  }

  // 2. Key-to-exit latency.
  {
    std::vector<double> latency;
    bool all_good = true;
    for (const Observation& seen : keys) {
      all_good = all_good && seen.trouble.empty();
      if (seen.trouble.empty()) {
        latency.push_back(seen.key_to_exit_s);
      }
    }
    rows.push_back({"Key to exit during the hold",
                    format("median %.3f ms, max %.3f ms (%zu runs)", median(latency) * 1e3, largest(latency) * 1e3,
                           latency.size()),
                    format("<= %.0f ms", latency_target_s * 1e3),
                    all_good && !latency.empty() && largest(latency) <= latency_target_s});
  }

  // 3. Hold length, from the page's completion to the end.
  {
    std::vector<double> hold;
    double worst = 0;
    bool all_good = true;
    for (const Observation& seen : holds) {
      all_good = all_good && seen.trouble.empty();
      hold.push_back(seen.page_to_exit_s);
      if (std::fabs(seen.page_to_exit_s - hold_target_s) > std::fabs(worst)) {
        worst = seen.page_to_exit_s - hold_target_s;
      }
    }
    rows.push_back(
        {"Hold, page complete to exit, no key",
         format("median %.4f s, worst deviation %+.2f ms (%zu runs)", median(hold), worst * 1e3, hold.size()),
         format("%.4f s +/- %.0f ms", hold_target_s, hold_tolerance_s * 1e3),
         all_good && std::fabs(worst) <= hold_tolerance_s});
  }

  // 4. Bytes sent for the screen page against its visible bytes.
  {
    const Observation& seen = holds.front();
    bool same_everywhere = true;
    for (const Observation& other : holds) {
      same_everywhere = same_everywhere && other.raw_page_bytes == seen.raw_page_bytes;
    }
    const double ratio =
        seen.visible_page_bytes == 0 ? 0 : static_cast<double>(seen.raw_page_bytes) / seen.visible_page_bytes;
    if (!same_everywhere) {
      details.push_back("the bytes sent for the page differed between the hold runs; the first run's are shown");
    }
    rows.push_back({format("Bytes to the terminal for the page (rows 1-%d)", seen.page_rows),
                    format("%zu sent / %zu visible = %.3fx", seen.raw_page_bytes, seen.visible_page_bytes, ratio),
                    format("<= %.1fx", bytes_ratio_target),
                    seen.trouble.empty() && seen.visible_page_bytes > 0 && ratio <= bytes_ratio_target});
  }

  // 5. Writes that reach the display file: whole buffers, then the rest.
  {
    std::string sizes;
    long long total = 0;
    bool short_write = false;
    for (const WriteNote& note : counted.writes) {
      sizes += (sizes.empty() ? "" : " + ") + std::to_string(note.asked);
      total += note.written;
      short_write = short_write || note.written != note.asked;
    }
    const long long file_bytes = counted.file_bytes;
    const long long block = static_cast<long long>(file_buffer_bytes);
    const long long expected_count = file_bytes <= 0 ? 0 : (file_bytes + block - 1) / block;
    std::string expected_sizes;
    bool sizes_match = static_cast<long long>(counted.writes.size()) == expected_count;
    for (long long i = 0; i < expected_count; ++i) {
      const long long size = i + 1 < expected_count ? block : file_bytes - block * (expected_count - 1);
      expected_sizes += (expected_sizes.empty() ? "" : " + ") + std::to_string(size);
      sizes_match = sizes_match && counted.writes[static_cast<std::size_t>(i)].asked == size;
    }
    details.push_back(format("write-count run: display file %s, %lld bytes; %zu writes noted",
                             counted.file_name.c_str(), file_bytes, counted.writes.size()));
    for (const WriteNote& note : counted.writes) {
      details.push_back(format("  %s of %lld bytes, %lld written, to %s", note.call.c_str(), note.asked, note.written,
                               note.path.c_str()));
    }
    rows.push_back({"Writes reaching the display file",
                    format("%zu (%s = %lld of %lld bytes)", counted.writes.size(),
                           sizes.empty() ? "none" : sizes.c_str(), total, file_bytes),
                    format("%lld (%s)", expected_count, expected_sizes.c_str()),
                    counted.trouble.empty() && file_bytes > 0 && sizes_match && !short_write && total == file_bytes});
  }

  const bool all_pass = std::all_of(rows.begin(), rows.end(), [](const Row& row) { return row.pass; });

  std::printf("\nTARVIN benchmark: %s, TZ=%s\n\n", setup.program.c_str(), setup.tz.c_str());
  print_table(rows);
  std::printf("\n");
  for (const std::string& line : details) {
    std::printf("%s\n", line.c_str());
  }
  for (const std::string& line : troubles) {
    std::printf("TROUBLE %s\n", line.c_str());
  }
  std::printf("\n%s\n", all_pass ? "all figures meet their targets" : "some figures miss their targets");

  if (!arguments.results_path.empty()) {
    utsname host{};
    ::uname(&host);
    std::ofstream out(arguments.results_path);
    out << "# TARVIN benchmark: last results\n\n"
        << "Written by `bench/run` on " << utc_now() << ". Every figure is measured on the Release build,\n"
        << "running the real program in a pseudo-terminal on the real clock with `TZ=" << setup.tz << "`.\n\n"
        << "| Figure | Measured | Target | Result |\n|---|---|---|---|\n";
    for (const Row& row : rows) {
      out << "| " << row.figure << " | " << row.measured << " | " << row.target << " | " << (row.pass ? "PASS" : "FAIL")
          << " |\n";
    }
    out << "\nHost: " << host.sysname << " " << host.release << " " << host.machine << ", " << cpu_model() << ", "
        << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs; compiler " << TARVIN_BENCH_COMPILER << ".\n";
    if (!arguments.revision.empty()) {
      out << "Source: " << arguments.revision << ".\n";
    }
    out << "\nPer run:\n\n";
    for (const std::string& line : details) {
      out << "    " << line << "\n";
    }
    for (const std::string& line : troubles) {
      out << "    TROUBLE " << line << "\n";
    }
  }
  return all_pass ? 0 : 1;
}
