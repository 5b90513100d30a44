// Forked children that a test can't leave behind. A test that fails, throws
// or returns early must not leave a child running (spinning, or holding a
// terminal): the guard kills and reaps the child it owns, and a child that
// dies with the process that forked it can't outlive a test process that
// was killed itself.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>

class ChildGuard {
 public:
  ChildGuard() = default;
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  // Unless the child has been reaped: kills it with SIGKILL, and its process
  // group when it leads one, and reaps it.
  ~ChildGuard();
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

  // Takes a new child (after the fork, in the parent); the old one is killed
  // and reaped first.
  void own(pid_t pid);
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] bool reaped() const { return status_.has_value(); }

  // Waits for the child to end and reaps it; gives its wait status. With
  // `usage`, the CPU and other resources it used (wait4).
  int wait(rusage* usage = nullptr);
  // Reaps the child if it has ended, without waiting.
  std::optional<int> poll(rusage* usage = nullptr);
  // Kills the child and its group now and reaps it; gives its wait status.
  int kill_and_reap();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// In a child right after the fork: it is killed when the process that
// forked it (`parent`, its pid taken before the fork) ends, even by SIGKILL.
// Survives exec. Ends the child at once if the parent is already gone.
void die_with_parent(pid_t parent);
