// The host file system: the errno tables, and the operations on a real
// temporary directory.
#include "runtime/posix/file_system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "runtime/dos_path.h"

#include <gtest/gtest.h>

namespace runtime::posix {
namespace {

using runtime::Refusal;

struct ErrnoCase {
  int error_number;
  Refusal expected;
};

TEST(RefusalAtOpen, MapsEachErrno) {
  const ErrnoCase cases[] = {
      {0, Refusal::None},
      {ENOENT, Refusal::PathNotFound},
      {ENOTDIR, Refusal::PathNotFound},
      {ELOOP, Refusal::PathNotFound},
      {EACCES, Refusal::AccessDenied},
      {EPERM, Refusal::AccessDenied},
      {EISDIR, Refusal::AccessDenied},
      {EROFS, Refusal::Locked},
      {ETXTBSY, Refusal::Locked},
      {EBUSY, Refusal::Locked},
      {EAGAIN, Refusal::Locked},
      {EMFILE, Refusal::NoRoom},
      {ENFILE, Refusal::NoRoom},
      {ENXIO, Refusal::NoDevice},
      {ENODEV, Refusal::NoDevice},
      {ENOMEDIUM, Refusal::NotReady},
      {EMEDIUMTYPE, Refusal::UnknownMedia},
      {EIO, Refusal::DeviceIo},
      // Anything else is the catch-all of the open.
      {ENOSPC, Refusal::NoRoom},
      {ENAMETOOLONG, Refusal::NoRoom},
      {EINVAL, Refusal::NoRoom},
      {EEXIST, Refusal::NoRoom},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(refusal_at_open(c.error_number), c.expected) << "errno " << c.error_number;
  }
}

TEST(RefusalAtCreate, MapsEachErrno) {
  const ErrnoCase cases[] = {
      // A directory of the path removed meanwhile.
      {ENOENT, Refusal::PathNotFound},
      {ENOTDIR, Refusal::PathNotFound},
      {ELOOP, Refusal::PathNotFound},
      {ENOSPC, Refusal::NoRoom},
      {EDQUOT, Refusal::NoRoom},
      {EMFILE, Refusal::NoRoom},
      {ENFILE, Refusal::NoRoom},
      // The rest as at the open.
      {EACCES, Refusal::AccessDenied},
      {EPERM, Refusal::AccessDenied},
      {EISDIR, Refusal::AccessDenied},
      {EROFS, Refusal::Locked},
      {ETXTBSY, Refusal::Locked},
      {EBUSY, Refusal::Locked},
      {EAGAIN, Refusal::Locked},
      {ENXIO, Refusal::NoDevice},
      {ENODEV, Refusal::NoDevice},
      {ENOMEDIUM, Refusal::NotReady},
      {EMEDIUMTYPE, Refusal::UnknownMedia},
      {EIO, Refusal::DeviceIo},
      {EINVAL, Refusal::NoRoom},
      {EEXIST, Refusal::NoRoom},  // made by another program again and again
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(refusal_at_create(c.error_number), c.expected) << "errno " << c.error_number;
  }
}

TEST(RefusalAtLock, MapsEachErrno) {
  const ErrnoCase cases[] = {
      {0, Refusal::None},
      {EWOULDBLOCK, Refusal::Locked},
      // A file system without locks: written without one.
      {ENOLCK, Refusal::None},
      {EOPNOTSUPP, Refusal::None},
      {EINVAL, Refusal::None},
      {EBADF, Refusal::AccessDenied},
      {EIO, Refusal::AccessDenied},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(refusal_at_lock(c.error_number), c.expected) << "errno " << c.error_number;
  }
}

TEST(RefusalAtWrite, MapsEachErrno) {
  const ErrnoCase cases[] = {
      {0, Refusal::None},
      {ENOSPC, Refusal::DiskFull},
      {EDQUOT, Refusal::DiskFull},
      {EFBIG, Refusal::DiskFull},
      {EAGAIN, Refusal::Locked},
      {EIO, Refusal::WriteFault},
      {EBADF, Refusal::AccessDenied},
      {EPERM, Refusal::AccessDenied},
      {EACCES, Refusal::AccessDenied},
      {EINVAL, Refusal::AccessDenied},
      {EPIPE, Refusal::AccessDenied},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(refusal_at_write(c.error_number), c.expected) << "errno " << c.error_number;
  }
}

TEST(RefusalAtClose, MapsEachErrno) {
  const ErrnoCase cases[] = {
      {0, Refusal::None},          {EINTR, Refusal::None},       {ENOSPC, Refusal::DiskFull},
      {EDQUOT, Refusal::DiskFull}, {EIO, Refusal::AccessDenied}, {EBADF, Refusal::AccessDenied},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(refusal_at_close(c.error_number), c.expected) << "errno " << c.error_number;
  }
}

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test. Names are typed as the sysop
// types them and built with the working directory at the fresh directory.
class HostFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvin-fs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = std::filesystem::canonical(pattern);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }

  [[nodiscard]] std::string path(const std::string& name) const { return (directory_ / name).string(); }

  // Opens the file that the typed name names, as a run does.
  FileSystem::Opened open_typed(const std::string& name) {
    const runtime::PathOutcome built = runtime::build_full_path(name, directory_.string());
    EXPECT_EQ(built.error, 0) << name;
    return files_.open(built.path);
  }
  // Opens, writes the bytes as one write-out, and closes.
  void write_typed(const std::string& name, const std::string& bytes) {
    const auto opened = open_typed(name);
    ASSERT_EQ(opened.refusal, Refusal::None) << name;
    EXPECT_EQ(files_.lock(opened.handle), Refusal::None);
    EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
    EXPECT_EQ(files_.write(opened.handle, bytes).count, bytes.size());
    EXPECT_EQ(files_.seek_end(opened.handle), Refusal::None);
    EXPECT_EQ(files_.close(opened.handle), Refusal::None);
  }

  static void put(const std::string& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary) << contents;
  }
  static std::string contents_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path directory_;
  HostFileSystem files_;
};

bool running_as_root() { return geteuid() == 0; }

uid_t nobody() {
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

// Puts the umask back when the test ends, however it ends.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old_(umask(mask)) {}
  ~UmaskGuard() { umask(old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t old_;
};

// A descriptor the test opened, closed when the test ends.
class TestDescriptor {
 public:
  explicit TestDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~TestDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  TestDescriptor(const TestDescriptor&) = delete;
  TestDescriptor& operator=(const TestDescriptor&) = delete;
  [[nodiscard]] int get() const { return descriptor_; }

 private:
  int descriptor_;
};

TEST_F(HostFileSystemTest, AnExistingFileIsOpenedWithoutCuttingAndCutAtItsFirstWriteOut) {
  const std::string file = path("HELLO1.BBS");
  put(file, "an older and longer page");

  const auto opened = open_typed("HELLO1.BBS");
  ASSERT_EQ(opened.refusal, Refusal::None);
  ASSERT_GE(opened.handle, 0);
  EXPECT_EQ(opened.host_path, file);
  EXPECT_EQ(contents_of(file), "an older and longer page");

  EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
  EXPECT_EQ(contents_of(file), "");
  const auto written = files_.write(opened.handle, "new page");
  EXPECT_EQ(written.count, 8U);
  EXPECT_EQ(written.refusal, Refusal::None);
  EXPECT_EQ(files_.seek_end(opened.handle), Refusal::None);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents_of(file), "new page");
}

TEST_F(HostFileSystemTest, CutTruncatesAtTheCurrentPosition) {
  const std::string file = path("PAGE.BBS");
  put(file, "abcdefgh");
  const auto opened = open_typed("PAGE.BBS");
  ASSERT_EQ(opened.refusal, Refusal::None);
  ASSERT_EQ(files_.write(opened.handle, "XYZ").count, 3U);
  EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents_of(file), "XYZ");
}

TEST_F(HostFileSystemTest, AMissingFileIsCreatedUpperCaseWithTheUmaskAppliedAndWrittenThroughThatHandle) {
  struct Case {
    mode_t mask;
    mode_t mode;
  };
  for (const Case c : {Case{022, 0644}, Case{0222, 0444}, Case{077, 0600}}) {
    SCOPED_TRACE(c.mask);
    const std::string file = path("NEW.BBS");
    std::filesystem::remove(file);
    std::optional<FileSystem::Opened> opened;
    {
      const UmaskGuard mask(c.mask);
      opened = open_typed("new.bbs");
    }
    ASSERT_EQ(opened->refusal, Refusal::None);
    EXPECT_EQ(opened->host_path, file);

    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(status.st_size, 0);

    // A mask without write bits still gives the new file its page.
    EXPECT_EQ(files_.lock(opened->handle), Refusal::None);
    EXPECT_EQ(files_.cut(opened->handle), Refusal::None);
    EXPECT_EQ(files_.write(opened->handle, "the whole page").count, 14U);
    EXPECT_EQ(files_.seek_end(opened->handle), Refusal::None);
    EXPECT_EQ(files_.close(opened->handle), Refusal::None);
    EXPECT_EQ(contents_of(file), "the whole page");
  }
}

TEST_F(HostFileSystemTest, TypedNamesFindTheirEntriesWithoutRegardToCase) {
  ASSERT_EQ(mkdir(path("bulletin").c_str(), 0755), 0);
  put(path("bulletin/bull01.bbs"), "");
  put(path("hello1.bbs"), "");
  put(path("Twice.bbs"), "");
  put(path("twice.BBS"), "");
  put(path("EXACT.BBS"), "");
  put(path("exact.bbs"), "");
  ASSERT_EQ(mkdir(path("Mix Dir").c_str(), 0755), 0);

  struct Case {
    std::string typed;
    std::string host;
  };
  const Case cases[] = {
      {"HELLO1.BBS", "hello1.bbs"},
      {"BULLETIN\\BULL01.BBS", "bulletin/bull01.bbs"},
      {"BULLETIN\\BULL02.BBS", "bulletin/BULL02.BBS"},  // made upper-case
      {"TWICE.BBS", "Twice.bbs"},                       // the first in byte order
      {"EXACT.BBS", "EXACT.BBS"},                       // an exact match first
      {"MIX DIR\\NEW.BBS", "Mix Dir/NEW.BBS"},
  };
  for (const Case& c : cases) {
    const runtime::PathOutcome built = runtime::build_full_path(c.typed, directory_.string());
    ASSERT_EQ(built.error, 0) << c.typed;
    const auto opened = files_.open(built.path);
    ASSERT_EQ(opened.refusal, Refusal::None) << c.typed;
    EXPECT_EQ(opened.host_path, path(c.host)) << c.typed;
    EXPECT_TRUE(std::filesystem::exists(path(c.host))) << c.typed;
    EXPECT_EQ(files_.close(opened.handle), Refusal::None);
  }
}

TEST_F(HostFileSystemTest, AReadOnlyFileIsRefusedAndLeftUntouchedEvenForRoot) {
  const std::string file = path("LOCKED.BBS");
  put(file, "keep me");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  const auto opened = open_typed("LOCKED.BBS");
  EXPECT_EQ(opened.refusal, Refusal::AccessDenied);
  EXPECT_LT(opened.handle, 0);

  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(contents_of(file), "keep me");
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(HostFileSystemTest, AnyWriteBitMakesAFileWritable) {
  // The owner may not write 0464, but the group may: the file is not
  // read-only. Only root gets past the owner's bits to show it.
  if (!running_as_root()) GTEST_SKIP() << "needs root";
  for (const mode_t mode : {0464, 0446, 0644}) {
    SCOPED_TRACE(mode);
    const std::string file = path("SHARED.BBS");
    put(file, "old");
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    write_typed("SHARED.BBS", "new");
    EXPECT_EQ(contents_of(file), "new");
  }
}

TEST_F(HostFileSystemTest, OpenRefusalsOfRealPaths) {
  ASSERT_EQ(mkdir(path("BULLETIN").c_str(), 0755), 0);
  put(path("PLAIN"), "");
  ASSERT_EQ(symlink("LOOP.B", path("LOOP.A").c_str()), 0);
  ASSERT_EQ(symlink("LOOP.A", path("LOOP.B").c_str()), 0);
  ASSERT_EQ(symlink("PLAIN/X", path("THROUGH").c_str()), 0);
  ASSERT_EQ(mkfifo(path("PIPE.BBS").c_str(), 0644), 0);

  // A listening socket on the name.
  const TestDescriptor socket_end(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_GE(socket_end.get(), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("SOCKET.BBS");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(socket_end.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string name;
    Refusal expected;
  };
  const Case cases[] = {
      {"BULLETIN", Refusal::AccessDenied},        // a directory
      {"SOCKET.BBS", Refusal::AccessDenied},      // a socket
      {"PIPE.BBS", Refusal::NoDevice},            // a FIFO that nobody reads
      {"PLAIN\\X.BBS", Refusal::PathNotFound},    // a file used as a directory
      {"THROUGH", Refusal::PathNotFound},         // a link that does the same
      {"LOOP.A", Refusal::PathNotFound},          // a loop of links
      {"MISSING\\X.BBS", Refusal::PathNotFound},  // a directory that is not there
      {"C:", Refusal::AccessDenied},              // the working directory itself
  };
  for (const Case& c : cases) {
    const auto opened = open_typed(c.name);
    EXPECT_EQ(opened.refusal, c.expected) << c.name;
    EXPECT_LT(opened.handle, 0) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(path("MISSING")));
  EXPECT_EQ(std::filesystem::file_size(path("PLAIN")), 0U);
}

TEST_F(HostFileSystemTest, ABlockDeviceIsRefusedBeforeAnyOpen) {
  // A node of a block device that no driver has: were it opened, the
  // kernel would say "no such device", not the refusal of its kind.
  if (!running_as_root()) GTEST_SKIP() << "needs root to make a device node";
  const std::string node = path("LOOP0");
  ASSERT_EQ(mknod(node.c_str(), S_IFBLK | 0666, makedev(7, 250)), 0) << strerror(errno);
  const auto opened = open_typed("LOOP0");
  EXPECT_EQ(opened.refusal, Refusal::AccessDenied);
  EXPECT_LT(opened.handle, 0);
}

TEST_F(HostFileSystemTest, CharacterDevicesAreWrittenAsTheyAre) {
  const runtime::BuiltPath dev_null{.host_components = {"dev"}, .typed_components = {"NULL"}, .full_path = "C:\\NULL"};
  const auto opened = files_.open(dev_null);
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(opened.host_path, "/dev/null");
  EXPECT_EQ(files_.lock(opened.handle), Refusal::None);
  EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
  const auto written = files_.write(opened.handle, std::string(512, 'x'));
  EXPECT_EQ(written.count, 512U);
  EXPECT_EQ(written.refusal, Refusal::None);
  EXPECT_EQ(files_.seek_end(opened.handle), Refusal::None);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
}

TEST_F(HostFileSystemTest, AFifoWithAReaderIsWrittenLikeADeviceAndBlocksAgainAfterTheOpen) {
  const std::string fifo = path("PIPE.BBS");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const TestDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(reader.get(), 0);

  const auto opened = open_typed("pipe.bbs");
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(fcntl(opened.handle, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(files_.lock(opened.handle), Refusal::None);
  EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
  EXPECT_EQ(files_.write(opened.handle, "through the pipe").count, 16U);
  EXPECT_EQ(files_.seek_end(opened.handle), Refusal::None);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);

  char got[64] = {};
  EXPECT_EQ(::read(reader.get(), got, sizeof got), 16);
  EXPECT_EQ(std::string(got), "through the pipe");
}

// Links made by the running user: followed wherever they are, to a file or
// a directory, by a relative or an absolute target, through chains.
TEST_F(HostFileSystemTest, TheRunningUsersOwnLinksAreFollowed) {
  ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
  put(path("real/page.bbs"), "old");
  ASSERT_EQ(symlink("real/page.bbs", path("RELATIVE.BBS").c_str()), 0);
  ASSERT_EQ(symlink(path("real/page.bbs").c_str(), path("ABSOLUTE.BBS").c_str()), 0);
  ASSERT_EQ(symlink("real", path("dirlink").c_str()), 0);
  ASSERT_EQ(symlink("../real/new.bbs", path("real/DANGLING.BBS").c_str()), 0);
  ASSERT_EQ(symlink("./dirlink/../real/./page.bbs", path("DOTS.BBS").c_str()), 0);

  struct Case {
    std::string typed;
    std::string host;  // where the page lands
  };
  const Case cases[] = {
      {"RELATIVE.BBS", "real/page.bbs"},      {"ABSOLUTE.BBS", "real/page.bbs"},
      {"DIRLINK\\PAGE.BBS", "real/page.bbs"}, {"DIRLINK\\OTHER.BBS", "real/OTHER.BBS"},  // created through the link
      {"REAL\\DANGLING.BBS", "real/new.bbs"},                                            // the target is made
      {"DOTS.BBS", "real/page.bbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto opened = open_typed(c.typed);
    ASSERT_EQ(opened.refusal, Refusal::None);
    EXPECT_EQ(opened.host_path, path(c.host));
    EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
    EXPECT_EQ(files_.write(opened.handle, c.typed).count, c.typed.size());
    EXPECT_EQ(files_.close(opened.handle), Refusal::None);
    EXPECT_EQ(contents_of(path(c.host)), c.typed);
  }
  // The links are still links.
  EXPECT_TRUE(std::filesystem::is_symlink(path("RELATIVE.BBS")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("real/DANGLING.BBS")));
}

TEST_F(HostFileSystemTest, FortyLinksAreFollowedAndTheFortyFirstIsAMissingPath) {
  put(path("target"), "");
  // L1 -> target, L2 -> L1, ... L41 -> L40: typing Ln follows n links.
  std::string previous = "target";
  for (int n = 1; n <= 41; ++n) {
    std::string name = "L";
    name += std::to_string(n);
    ASSERT_EQ(symlink(previous.c_str(), path(name).c_str()), 0);
    previous = name;
  }
  const auto forty = open_typed("L40");
  ASSERT_EQ(forty.refusal, Refusal::None);
  EXPECT_EQ(forty.host_path, path("target"));
  EXPECT_EQ(files_.close(forty.handle), Refusal::None);
  EXPECT_EQ(open_typed("L41").refusal, Refusal::PathNotFound);
}

// As root, a link that another user planted is never followed, whether it
// is the file or a directory of the path, and its target is not touched.
TEST_F(HostFileSystemTest, ALinkOfAnotherUserIsRefusedAndItsTargetUntouched) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to give a link to another user";
  ASSERT_EQ(mkdir(path("private").c_str(), 0700), 0);
  const std::string target = path("private/passwd");
  put(target, "root:x:0:0\n");
  ASSERT_EQ(symlink(target.c_str(), path("hello1.bbs").c_str()), 0);
  ASSERT_EQ(symlink("private", path("upload").c_str()), 0);
  ASSERT_EQ(symlink("hello1.bbs", path("MINE.BBS").c_str()), 0);  // root's own link to the planted one
  ASSERT_EQ(lchown(path("hello1.bbs").c_str(), nobody(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(lchown(path("upload").c_str(), nobody(), static_cast<gid_t>(-1)), 0);
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);

  for (const std::string typed : {"HELLO1.BBS", "UPLOAD\\PASSWD", "UPLOAD\\NEW.BBS", "MINE.BBS"}) {
    const auto opened = open_typed(typed);
    EXPECT_EQ(opened.refusal, Refusal::AccessDenied) << typed;
    EXPECT_LT(opened.handle, 0) << typed;
  }
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(contents_of(target), "root:x:0:0\n");
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(path("private/NEW.BBS")));

  // Root's own link is followed.
  ASSERT_EQ(lchown(path("upload").c_str(), 0, static_cast<gid_t>(-1)), 0);
  write_typed("UPLOAD\\NEW.BBS", "page");
  EXPECT_EQ(contents_of(path("private/NEW.BBS")), "page");
}

TEST_F(HostFileSystemTest, TheLockKeepsASecondRunOffForASecondThenRefuses) {
  put(path("HELLO1.BBS"), "the other run's page");
  // The other run: a lock on its own open of the file.
  const TestDescriptor other(::open(path("HELLO1.BBS").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_GE(other.get(), 0);
  ASSERT_EQ(flock(other.get(), LOCK_EX), 0);

  const auto opened = open_typed("HELLO1.BBS");
  ASSERT_EQ(opened.refusal, Refusal::None);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(files_.lock(opened.handle), Refusal::Locked);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(waited, 1.0);
  EXPECT_LT(waited, 3.0);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents_of(path("HELLO1.BBS")), "the other run's page");

  // Let go within the second: the lock is taken, and held to the close.
  const auto again = open_typed("HELLO1.BBS");
  ASSERT_EQ(again.refusal, Refusal::None);
  std::thread letting_go([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    flock(other.get(), LOCK_UN);
  });
  EXPECT_EQ(files_.lock(again.handle), Refusal::None);
  letting_go.join();
  EXPECT_NE(flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(files_.close(again.handle), Refusal::None);
  EXPECT_EQ(flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(HostFileSystemTest, FifosAreLockedAndDevicesAreNot) {
  const std::string fifo = path("PIPE.BBS");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const TestDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(reader.get(), 0);
  const auto opened = open_typed("PIPE.BBS");
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(files_.lock(opened.handle), Refusal::None);
  EXPECT_NE(flock(reader.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);

  // Another program's lock on /dev/null holds no run up.
  const TestDescriptor held(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_EQ(flock(held.get(), LOCK_EX), 0);
  const TestDescriptor dev_null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(files_.lock(dev_null.get()), Refusal::None);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}

TEST_F(HostFileSystemTest, AShortWriteIsAFullDiskAndIsNotMadeUpFor) {
  // A file size limit makes a real short write: the kernel writes up to the
  // limit and reports the count.
  put(path("FULL.BBS"), "");
  const auto opened = open_typed("FULL.BBS");
  ASSERT_EQ(opened.refusal, Refusal::None);

  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_action {};
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit small = old_limit;
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  const auto first = files_.write(opened.handle, "0123456789ABCDEFGHIJ");
  const auto second = files_.write(opened.handle, "KLMNO");

  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_EQ(first.count, 10U);
  EXPECT_EQ(first.refusal, Refusal::DiskFull);
  EXPECT_EQ(second.count, 0U);
  EXPECT_EQ(second.refusal, Refusal::DiskFull);  // EFBIG
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents_of(path("FULL.BBS")), "0123456789");
}

TEST_F(HostFileSystemTest, DevFullIsAFullDisk) {
  if (!running_as_root() || access("/dev/full", F_OK) != 0) GTEST_SKIP() << "needs root and /dev/full";
  const runtime::BuiltPath dev_full{.host_components = {"dev"}, .typed_components = {"FULL"}, .full_path = "C:\\FULL"};
  const auto opened = files_.open(dev_full);
  ASSERT_EQ(opened.refusal, Refusal::None);
  const auto written = files_.write(opened.handle, "page");
  EXPECT_EQ(written.count, 0U);
  EXPECT_EQ(written.refusal, Refusal::DiskFull);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
}

TEST_F(HostFileSystemTest, APipeHasNoEndToMoveToAndNothingToCut) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(files_.cut(ends[1]), Refusal::None);
  EXPECT_EQ(files_.seek_end(ends[1]), Refusal::None);
  EXPECT_EQ(files_.close(ends[1]), Refusal::None);
  EXPECT_EQ(files_.close(ends[0]), Refusal::None);
}

TEST_F(HostFileSystemTest, AHandleThatIsNotOpenIsRefusedEverywhere) {
  // A descriptor number far above anything this process has open.
  const FileSystem::Handle closed = 1000;
  EXPECT_EQ(files_.lock(closed), Refusal::AccessDenied);
  EXPECT_EQ(files_.cut(closed), Refusal::AccessDenied);
  EXPECT_EQ(files_.write(closed, "x").refusal, Refusal::AccessDenied);
  EXPECT_EQ(files_.seek_end(closed), Refusal::SeekFailed);
  EXPECT_EQ(files_.close(closed), Refusal::AccessDenied);
}

TEST_F(HostFileSystemTest, CurrentDirectoryIsTheWorkingDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  // A name longer than the first buffer tried.
  const std::string deep = path(std::string(200, 'd')) + "/" + std::string(200, 'e');
  std::filesystem::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  const auto current = files_.current_directory();
  std::filesystem::current_path(before);
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(*current, std::filesystem::canonical(deep).string());
}

}  // namespace
}  // namespace runtime::posix
