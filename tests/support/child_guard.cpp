// Killing and reaping forked children, and tying them to their parents.
#include "support/child_guard.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

ChildGuard::~ChildGuard() {
  if (pid_ > 0 && !status_) {
    (void)kill_and_reap();
  }
}

void ChildGuard::own(pid_t pid) {
  if (pid_ > 0 && !status_) {
    (void)kill_and_reap();
  }
  pid_ = pid;
  status_.reset();
}

int ChildGuard::wait(rusage* usage) {
  if (status_) {
    return *status_;
  }
  int status = 0;
  pid_t done = 0;
  do {
    done = ::wait4(pid_, &status, 0, usage);
  } while (done < 0 && errno == EINTR);
  status_ = status;
  return status;
}

std::optional<int> ChildGuard::poll(rusage* usage) {
  if (status_) {
    return status_;
  }
  int status = 0;
  pid_t done = 0;
  do {
    done = ::wait4(pid_, &status, WNOHANG, usage);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    status_ = status;
  }
  return status_;
}

int ChildGuard::kill_and_reap() {
  if (status_) {
    return *status_;
  }
  // The group first (a session leader's or a job's), then the child itself,
  // which may not have made its own group yet.
  if (::getpgid(pid_) == pid_) {
    ::kill(-pid_, SIGKILL);
  }
  ::kill(pid_, SIGKILL);
  return wait();
}

void die_with_parent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) {
    ::_exit(127);
  }
}
