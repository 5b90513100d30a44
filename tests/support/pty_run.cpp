// The pseudo-terminal runner: openpty, a fork that sets the child up as a
// login shell would (new session, the slave as controlling terminal and as
// standard input, output and error), and the parent's side of the pty.
#include "support/pty_run.h"

#include "support/child_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("PtyRun: " + what + ": " + std::strerror(errno));
}

void set_cloexec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

[[noreturn]] void exec_program(char* const* argv, char* const* envp) {
  if (std::strchr(argv[0], '/') != nullptr) {
    ::execve(argv[0], argv, envp);
  } else {
    ::execvpe(argv[0], argv, envp);
  }
  ::_exit(127);
}

// The child's status, made the stand-in shell's own: the same exit code, or
// death by the same signal.
[[noreturn]] void end_like(int status) {
  if (WIFSIGNALED(status)) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(WTERMSIG(status), SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, WTERMSIG(status));
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (const auto equals = text.find('='); equals != std::string::npos) {
      variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : overrides) {
    variables[name] = value;
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : variables) {
    texts.push_back(name + "=" + value);
  }
  return texts;
}

std::vector<char*> exec_list(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) {
    list.push_back(text.data());
  }
  list.push_back(nullptr);
  return list;
}

void reset_signals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) {
      ::signal(signal, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

PtyRun::PtyRun(Options options) : screen_(options.rows, options.columns) {
  if (options.argv.empty()) {
    throw std::invalid_argument("PtyRun: no program given");
  }

  // Everything the child needs is built before the fork; after it the child
  // only makes system calls.
  std::vector<std::pair<std::string, std::string>> overrides = {{"TERM", "xterm-256color"}};
  overrides.insert(overrides.end(), options.environment.begin(), options.environment.end());
  std::vector<std::string> environment = environment_with(overrides);
  std::erase_if(environment, [&](const std::string& variable) {
    for (const std::string& name : options.unset_environment) {
      if (variable.starts_with(name + "=")) {
        return true;
      }
    }
    return false;
  });
  const std::vector<char*> envp = exec_list(environment);
  const std::vector<char*> argv = exec_list(options.argv);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  termios* settings = options.settings ? &*options.settings : nullptr;
  if (::openpty(&master_, &slave_, nullptr, settings, &size) != 0) {
    fail("openpty");
  }
  set_cloexec(master_);
  set_cloexec(slave_);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  int pid_pipe[2] = {-1, -1};
  if (options.group != Group::foreground && ::pipe2(pid_pipe, O_CLOEXEC) != 0) {
    fail("pipe2");
  }

  const pid_t test_process = ::getpid();
  child_pid_ = ::fork();
  if (child_pid_ < 0) {
    fail("fork");
  }
  if (child_pid_ == 0) {
    die_with_parent(test_process);
    ::setsid();
    if (::ioctl(slave_, TIOCSCTTY, 0) != 0) {
      ::_exit(127);
    }
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(slave_, STDOUT_FILENO);
    ::dup2(slave_, STDERR_FILENO);
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
      ::_exit(127);
    }
    reset_signals();
    for (const auto& [resource, value] : options.limits) {
      const rlimit limit{value, value};
      if (::setrlimit(resource, &limit) != 0) {
        ::_exit(127);
      }
    }
    if (options.group == Group::foreground) {
      exec_program(argv.data(), envp.data());
    }
    // A stand-in for the shell: it runs the program in a process group of
    // its own, in the background or as the foreground job, and ends as the
    // program ended. Like a shell it ignores the terminal's signals, and
    // it waits through the program's stops.
    const pid_t stand_in = ::getpid();
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::signal(SIGTSTP, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGTTIN, SIG_IGN);
    int go[2] = {-1, -1};
    if (::pipe(go) != 0) {
      ::_exit(127);
    }
    const pid_t program = ::fork();
    if (program < 0) {
      ::_exit(127);
    }
    if (program == 0) {
      die_with_parent(stand_in);
      ::setpgid(0, 0);
      // The group is the foreground before the program starts.
      ::close(go[1]);
      char ready = 0;
      while (::read(go[0], &ready, 1) < 0 && errno == EINTR) {
      }
      reset_signals();
      exec_program(argv.data(), envp.data());
    }
    ::setpgid(program, program);
    if (options.group == Group::job) {
      ::tcsetpgrp(STDIN_FILENO, program);
    }
    ::close(go[0]);
    ::close(go[1]);
    if (::write(pid_pipe[1], &program, sizeof program) != sizeof program) {
      ::kill(program, SIGKILL);
    }
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    end_like(status);
  }

  program_pid_ = child_pid_;
  if (options.group != Group::foreground) {
    ::close(pid_pipe[1]);
    pid_t program = -1;
    ssize_t got = 0;
    do {
      got = ::read(pid_pipe[0], &program, sizeof program);
    } while (got < 0 && errno == EINTR);
    ::close(pid_pipe[0]);
    if (got == sizeof program && program > 0) {
      program_pid_ = program;
    }
  }
}

PtyRun::~PtyRun() {
  if (!exit_status_ && child_pid_ > 0) {
    // In the background case the stand-in shell reaps the program and then
    // ends like it, so nothing is left behind for init to reap.
    // The process itself too: right after the fork it may not have made its
    // own group yet.
    ::kill(-program_pid_, SIGKILL);
    ::kill(program_pid_, SIGKILL);
    int status = 0;
    while (::waitpid(child_pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(master_);
  ::close(slave_);
}

void PtyRun::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN) {
        pump(10);  // the terminal's input queue is full; let the program read
        continue;
      }
      fail("write to the master");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyRun::send_signal(int signal) {
  if (::kill(program_pid_, signal) != 0) {
    fail("kill");
  }
}

void PtyRun::hang_up() {
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
}

void PtyRun::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) {
    fail("TIOCSWINSZ");
  }
  screen_.resize(rows, columns);
}

std::size_t PtyRun::pump(int timeout_ms) {
  // After a hang-up there is nothing to read: poll skips a negative fd.
  pollfd ready{master_, POLLIN, 0};
  int polled = 0;
  do {
    polled = ::poll(&ready, 1, timeout_ms);
  } while (polled < 0 && errno == EINTR);
  if (polled <= 0) {
    return 0;
  }
  std::size_t total = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) {
      const std::string_view bytes(buffer, static_cast<std::size_t>(got));
      output_ += bytes;
      screen_.feed(bytes);
      total += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return total;  // EAGAIN: all read for now
  }
}

bool PtyRun::wait_for(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (predicate()) {
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pump(static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 20)));
  }
}

bool PtyRun::wait_for_text(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for([&] { return screen_.row_text(row).find(text) != std::string::npos; }, timeout);
}

std::optional<PtyRun::ExitStatus> PtyRun::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    pump(10);
  }
  // What the program wrote last may still be on its way through the pty.
  while (pump(20) > 0) {
  }
  return exit_status_;
}

bool PtyRun::exited() {
  if (exit_status_) {
    return true;
  }
  int status = 0;
  pid_t done = 0;
  do {
    done = ::wait4(child_pid_, &status, WNOHANG, &usage_);
  } while (done < 0 && errno == EINTR);
  if (done == child_pid_) {
    reap(status);
    return true;
  }
  return false;
}

double PtyRun::cpu_seconds() {
  if (exited()) {
    const auto seconds = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
  }
  // Fields 14 and 15 of /proc/PID/stat, after the command name in brackets.
  std::ifstream in("/proc/" + std::to_string(program_pid_) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) {
    throw std::runtime_error("PtyRun: can't read the program's CPU time");
  }
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  for (int number = 3; number < 14 && fields >> field; ++number) {
  }
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (!(fields >> user >> system)) {
    throw std::runtime_error("PtyRun: can't read the program's CPU time");
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void PtyRun::reap(int status) {
  ExitStatus result;
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.signal = WTERMSIG(status);
  } else {
    result.code = WEXITSTATUS(status);
  }
  exit_status_ = result;
}

termios PtyRun::terminal_settings() const {
  termios settings{};
  if (::tcgetattr(slave_, &settings) != 0) {
    fail("tcgetattr");
  }
  return settings;
}

std::string PtyRun::stty_settings() const {
  int out[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    fail("pipe2");
  }
  std::vector<std::string> argv_texts = {"stty", "-g"};
  const std::vector<char*> argv = exec_list(argv_texts);
  const pid_t test_process = ::getpid();
  ChildGuard stty(::fork());
  if (stty.pid() < 0) {
    fail("fork");
  }
  if (stty.pid() == 0) {
    die_with_parent(test_process);
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  char buffer[512];
  for (ssize_t got = 0; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      break;
    }
    printed.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  const int status = stty.wait();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("PtyRun: stty -g failed");
  }
  return printed;
}

void PtyRun::set_terminal_settings(const termios& settings) {
  if (::tcsetattr(slave_, TCSANOW, &settings) != 0) {
    fail("tcsetattr");
  }
}

std::size_t PtyRun::queued_input() const {
  int count = 0;
  if (::ioctl(slave_, FIONREAD, &count) != 0) {
    fail("FIONREAD");
  }
  return static_cast<std::size_t>(count);
}

std::string PtyRun::read_by_next_program() {
  // Leaving canonical mode makes every queued byte readable, complete line
  // or not; the settings go back as they were, with nothing flushed.
  const termios saved = terminal_settings();
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(slave_, TCSANOW, &raw) != 0) {
    fail("tcsetattr");
  }
  std::string bytes;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(slave_, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    break;
  }
  ::tcsetattr(slave_, TCSANOW, &saved);
  return bytes;
}

namespace {

struct FlagName {
  tcflag_t mask;
  const char* name;
};

const FlagName input_flags[] = {
    {IGNBRK, "IGNBRK"}, {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"}, {PARMRK, "PARMRK"},   {INPCK, "INPCK"},
    {ISTRIP, "ISTRIP"}, {INLCR, "INLCR"},   {IGNCR, "IGNCR"},   {ICRNL, "ICRNL"},     {IUCLC, "IUCLC"},
    {IXON, "IXON"},     {IXANY, "IXANY"},   {IXOFF, "IXOFF"},   {IMAXBEL, "IMAXBEL"}, {IUTF8, "IUTF8"},
};
const FlagName output_flags[] = {
    {OPOST, "OPOST"},   {OLCUC, "OLCUC"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONOCR, "ONOCR"},
    {ONLRET, "ONLRET"}, {OFILL, "OFILL"}, {OFDEL, "OFDEL"}, {NLDLY, "NLDLY"}, {CRDLY, "CRDLY"},
    {TABDLY, "TABDLY"}, {BSDLY, "BSDLY"}, {VTDLY, "VTDLY"}, {FFDLY, "FFDLY"},
};
const FlagName control_flags[] = {
    {CBAUD, "CBAUD"},   {CSIZE, "CSIZE"}, {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"},     {PARENB, "PARENB"},
    {PARODD, "PARODD"}, {HUPCL, "HUPCL"}, {CLOCAL, "CLOCAL"}, {CRTSCTS, "CRTSCTS"},
};
const FlagName local_flags[] = {
    {ISIG, "ISIG"},     {ICANON, "ICANON"}, {ECHO, "ECHO"},     {ECHOE, "ECHOE"},     {ECHOK, "ECHOK"},
    {ECHONL, "ECHONL"}, {NOFLSH, "NOFLSH"}, {TOSTOP, "TOSTOP"}, {ECHOCTL, "ECHOCTL"}, {ECHOPRT, "ECHOPRT"},
    {ECHOKE, "ECHOKE"}, {FLUSHO, "FLUSHO"}, {PENDIN, "PENDIN"}, {IEXTEN, "IEXTEN"},   {EXTPROC, "EXTPROC"},
};

struct ControlName {
  int index;
  const char* name;
};

const ControlName control_characters[] = {
    {VINTR, "VINTR"},   {VQUIT, "VQUIT"}, {VERASE, "VERASE"},     {VKILL, "VKILL"},       {VEOF, "VEOF"},
    {VTIME, "VTIME"},   {VMIN, "VMIN"},   {VSWTC, "VSWTC"},       {VSTART, "VSTART"},     {VSTOP, "VSTOP"},
    {VSUSP, "VSUSP"},   {VEOL, "VEOL"},   {VREPRINT, "VREPRINT"}, {VDISCARD, "VDISCARD"}, {VWERASE, "VWERASE"},
    {VLNEXT, "VLNEXT"}, {VEOL2, "VEOL2"},
};

std::string hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

void compare_flags(const char* field, tcflag_t first, tcflag_t second, const FlagName* names, std::size_t count,
                   std::vector<std::string>& differences) {
  if (first == second) {
    return;
  }
  std::string line = std::string(field) + ": " + hex(first) + " vs " + hex(second) + " (";
  tcflag_t named = 0;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    named |= names[i].mask;
    if ((first & names[i].mask) != (second & names[i].mask)) {
      line += any ? " " : "";
      line += names[i].name;
      any = true;
    }
  }
  if (((first ^ second) & ~named) != 0) {
    line += any ? " " : "";
    line += "other bits " + hex((first ^ second) & ~named);
  }
  differences.push_back(line + ")");
}

}  // namespace

std::vector<std::string> termios_differences(const termios& first, const termios& second) {
  std::vector<std::string> differences;
  compare_flags("c_iflag", first.c_iflag, second.c_iflag, input_flags, std::size(input_flags), differences);
  compare_flags("c_oflag", first.c_oflag, second.c_oflag, output_flags, std::size(output_flags), differences);
  compare_flags("c_cflag", first.c_cflag, second.c_cflag, control_flags, std::size(control_flags), differences);
  compare_flags("c_lflag", first.c_lflag, second.c_lflag, local_flags, std::size(local_flags), differences);
  if (first.c_line != second.c_line) {
    differences.push_back("c_line: " + std::to_string(first.c_line) + " vs " + std::to_string(second.c_line));
  }
  bool named[NCCS] = {};
  for (const auto& control : control_characters) {
    named[control.index] = true;
    if (first.c_cc[control.index] != second.c_cc[control.index]) {
      differences.push_back(std::string("c_cc[") + control.name + "]: " + std::to_string(first.c_cc[control.index]) +
                            " vs " + std::to_string(second.c_cc[control.index]));
    }
  }
  for (int index = 0; index < NCCS; ++index) {
    if (!named[index] && first.c_cc[index] != second.c_cc[index]) {
      differences.push_back("c_cc[" + std::to_string(index) + "]: " + std::to_string(first.c_cc[index]) + " vs " +
                            std::to_string(second.c_cc[index]));
    }
  }
  if (cfgetispeed(&first) != cfgetispeed(&second)) {
    differences.push_back("input speed: " + std::to_string(cfgetispeed(&first)) + " vs " +
                          std::to_string(cfgetispeed(&second)));
  }
  if (cfgetospeed(&first) != cfgetospeed(&second)) {
    differences.push_back("output speed: " + std::to_string(cfgetospeed(&first)) + " vs " +
                          std::to_string(cfgetospeed(&second)));
  }
  return differences;
}
