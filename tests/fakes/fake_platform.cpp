// The fakes' behaviour that is more than a field.
#include "fakes/fake_platform.h"

#include <stdexcept>

#include "runtime/dos_path.h"

namespace fakes {

void FakeKeyboard::play() {
  const std::int64_t now = clock_.monotonic;
  while (next_ < script.size() && script[next_].at_ns <= now) {
    const KeyEvent& event = script[next_++];
    queue += event.bytes;
    pending.break_request |= event.requests.break_request;
    pending.pause |= event.requests.pause;
    pending.echo_toggle |= event.requests.echo_toggle;
  }
}

void FakeKeyboard::sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) {
  ++sleeps;
  play();
  if (queue.size() > baseline || pending.any()) {
    return;
  }
  std::optional<std::int64_t> wake;
  if (timeout_ns) {
    wake = clock_.monotonic + *timeout_ns;
  }
  if (next_ < script.size() && (!wake || script[next_].at_ns < *wake)) {
    wake = script[next_].at_ns;
  }
  if (!wake) {
    throw std::logic_error("the run would wait for a key that never comes");
  }
  clock_.monotonic = std::max(clock_.monotonic, *wake);
  play();
}

std::optional<runtime::Refusal> MemoryFileSystem::refused(Call call) {
  calls.push_back(call);
  const int nth = ++counts_[call];
  if (auto found = refusals_.find({call, nth}); found != refusals_.end()) {
    return found->second;
  }
  return std::nullopt;
}

namespace {
std::string joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}
}  // namespace

std::vector<std::string> MemoryFileSystem::entries(const std::string& directory) const {
  std::vector<std::string> names;
  const std::string prefix = directory == "/" ? "/" : directory + "/";
  auto add = [&](const std::string& path) {
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path.find('/', prefix.size()) == std::string::npos) {
      names.push_back(path.substr(prefix.size()));
    }
  };
  for (const auto& entry : files) {
    add(entry.first);
  }
  for (const auto& entry : directories) {
    add(entry);
  }
  return names;
}

runtime::FileSystem::Opened MemoryFileSystem::open(const runtime::BuiltPath& path) {
  if (auto refusal = refused(Call::Open)) {
    return {-1, *refusal, {}};
  }
  std::string at = "/";
  for (std::size_t index = 0; index < path.host_components.size() + path.typed_components.size(); ++index) {
    std::string name;
    if (index < path.host_components.size()) {
      name = path.host_components[index];
    } else {
      const std::string wanted = runtime::host_name(path.typed_components[index - path.host_components.size()]);
      name = runtime::pick_entry(wanted, entries(at)).value_or(wanted);
    }
    const std::string next = joined(at, name);
    const bool last = index + 1 == path.host_components.size() + path.typed_components.size();
    if (!last && !directories.contains(next)) {
      return {-1, runtime::Refusal::PathNotFound, {}};
    }
    at = next;
  }
  if (directories.contains(at)) {
    return {-1, runtime::Refusal::AccessDenied, {}};
  }
  auto found = files.find(at);
  if (found != files.end() && found->second.read_only) {
    return {-1, runtime::Refusal::AccessDenied, {}};
  }
  files.try_emplace(at);
  const Handle handle = next_handle_++;
  handles_[handle] = Open{at, 0};
  return {handle, runtime::Refusal::None, at};
}

runtime::Refusal MemoryFileSystem::lock(Handle handle) {
  if (auto refusal = refused(Call::Lock)) {
    return *refusal;
  }
  if (!handles_.contains(handle)) {
    throw std::logic_error("locked a handle that is not open");
  }
  return runtime::Refusal::None;
}

runtime::Refusal MemoryFileSystem::cut(Handle handle) {
  if (auto refusal = refused(Call::Cut)) {
    return *refusal;
  }
  Open& open = handles_.at(handle);
  files[open.path].data.resize(open.position);
  return runtime::Refusal::None;
}

runtime::FileSystem::Written MemoryFileSystem::write(Handle handle, std::string_view bytes) {
  if (auto refusal = refused(Call::Write)) {
    return {0, *refusal};
  }
  write_sizes.push_back(bytes.size());
  Open& open = handles_.at(handle);
  std::size_t count = bytes.size();
  if (space) {
    count = std::min(count, *space);
    *space -= count;
  }
  std::string& data = files[open.path].data;
  if (data.size() < open.position + count) {
    data.resize(open.position + count);
  }
  data.replace(open.position, count, bytes.substr(0, count));
  open.position += count;
  return {count, runtime::Refusal::None};
}

runtime::Refusal MemoryFileSystem::seek_end(Handle handle) {
  if (auto refusal = refused(Call::SeekEnd)) {
    return *refusal;
  }
  Open& open = handles_.at(handle);
  open.position = files[open.path].data.size();
  return runtime::Refusal::None;
}

runtime::Refusal MemoryFileSystem::close(Handle handle) {
  const auto refusal = refused(Call::Close);
  if (handles_.erase(handle) == 0) {
    throw std::logic_error("closed a handle that is not open");
  }
  return refusal.value_or(runtime::Refusal::None);
}

}  // namespace fakes
