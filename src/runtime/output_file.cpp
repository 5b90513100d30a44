// Opening, writing out and closing the output files.
#include "runtime/output_file.h"

#include <algorithm>
#include <vector>

#include "runtime/dos_path.h"

namespace runtime {

ErrorCode refusal_error(Refusal refusal) {
  switch (refusal) {
    case Refusal::None: return error::none;
    case Refusal::PathNotFound: return error::path_not_found;
    case Refusal::FileNotFound: return error::file_not_found;
    case Refusal::AccessDenied: return error::path_file_access_error;
    case Refusal::Locked: return error::permission_denied;
    case Refusal::NoRoom: return error::too_many_files;
    case Refusal::NoDevice: return error::device_unavailable;
    case Refusal::NotReady: return error::disk_not_ready;
    case Refusal::UnknownMedia: return error::disk_media_error;
    case Refusal::DeviceIo: return error::device_io_error;
    case Refusal::DiskFull: return error::disk_full;
    case Refusal::WriteFault: return error::device_fault;
    case Refusal::SeekFailed: return error::bad_record_number;
  }
  return error::device_io_error;
}

void OutputFiles::open_output(std::string_view name, int file_number) {
  if (name.empty() || file_number < 1 || file_number > highest_file_number) {
    trap_.raise_error(error::bad_file_name_or_number);
  }
  const PathOutcome built =
      build_full_path(name, Drives{.current = file_system_.current_drive(),
                                   .exists = [this](char drive) { return file_system_.drive_exists(drive); },
                                   .directory = [this](char drive) { return file_system_.drive_directory(drive); }});
  if (built.error != error::none) {
    trap_.raise_error(built.error);
  }
  if (is_open(file_number)) {
    trap_.raise_error(error::file_already_open);
  }

  // The file system finds the file and opens it, or creates it and keeps
  // that handle: the file is never looked for by name a second time.
  const FileSystem::Opened opened = file_system_.open(built.path);
  if (opened.refusal != Refusal::None) {
    trap_.raise_error(refusal_error(opened.refusal));
  }
  const bool path_open = std::any_of(records_.begin(), records_.end(), [&opened](const auto& entry) {
    return entry.second.host_path == opened.host_path;
  });
  if (path_open) {
    (void)file_system_.close(opened.handle);
    trap_.raise_error(error::file_already_open);
  }
  // A second run writing the same file waits here, and is turned away when
  // the first does not let go.
  if (const Refusal locked = file_system_.lock(opened.handle); locked != Refusal::None) {
    (void)file_system_.close(opened.handle);
    trap_.raise_error(refusal_error(locked));
  }

  FileRecord& record = records_[file_number];
  record.file_number = file_number;
  record.full_path = built.path.full_path;
  record.host_path = opened.host_path;
  record.handle = opened.handle;
  record.held = 0;
  record.empty_pending = true;
}

void OutputFiles::append(int file_number, std::string_view bytes) {
  for (char byte : bytes) {
    // Looked up for every byte: a failed write-out may have closed the file.
    auto found = records_.find(file_number);
    if (found == records_.end()) {
      trap_.raise_error(error::bad_file_name_or_number);
    }
    FileRecord& record = found->second;
    if (record.held == buffer_size) {
      write_out(record);
    }
    record.buffer[record.held++] = byte;
  }
}

void OutputFiles::write_out(FileRecord& record) {
  if (record.empty_pending) {
    // The old contents go at the first write-out, not at the open. The
    // position is still the start, so the file becomes empty.
    record.empty_pending = false;
    if (const Refusal cut = file_system_.cut(record.handle); cut != Refusal::None) {
      record.held = 0;
      if (cut == Refusal::DiskFull) {
        // A full disk closes the file at once, at the cut as at a write.
        discard(record.file_number);
      }
      trap_.raise_error(refusal_error(cut));
    }
  }
  if (record.held == 0) {
    return;
  }
  const std::size_t given = record.held;
  record.held = 0;
  const FileSystem::Written written = file_system_.write(record.handle, std::string_view(record.buffer.data(), given));
  if (written.refusal == Refusal::DiskFull || (written.refusal == Refusal::None && written.count < given)) {
    // A full disk closes the file at once; what reached the disk stays.
    discard(record.file_number);
    trap_.raise_error(error::disk_full);
  }
  if (written.refusal != Refusal::None) {
    trap_.raise_error(refusal_error(written.refusal));
  }
}

void OutputFiles::discard(int file_number) {
  auto found = records_.find(file_number);
  if (found == records_.end()) {
    return;
  }
  (void)file_system_.close(found->second.handle);
  records_.erase(found);
}

void OutputFiles::close_one(int file_number) {
  auto found = records_.find(file_number);
  if (found == records_.end()) {
    return;
  }
  FileRecord& record = found->second;
  try {
    write_out(record);
  } catch (const RunError&) {
    // A failure during the close frees the record before it goes on.
    discard(file_number);
    throw;
  }
  const FileSystem::Handle handle = record.handle;
  const Refusal seek = file_system_.seek_end(handle);
  records_.erase(found);
  const Refusal closed = file_system_.close(handle);
  if (seek != Refusal::None) {
    trap_.raise_error(error::bad_record_number);
  }
  if (closed != Refusal::None) {
    trap_.raise_error(refusal_error(closed));
  }
}

void OutputFiles::close_output(std::span<const int> file_numbers) {
  if (file_numbers.empty()) {
    std::vector<int> open;
    for (const auto& entry : records_) {
      open.push_back(entry.first);
    }
    for (int number : open) {
      close_one(number);
    }
    return;
  }
  for (int number : file_numbers) {
    close_one(number);
  }
}

}  // namespace runtime
