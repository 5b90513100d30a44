// The host file system: the errno tables, and the operations on a real
// temporary directory.
#include "runtime/posix/file_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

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
      {ENOENT, Refusal::FileNotFound},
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
      // The file appeared between the open and the create: not a refusal.
      {EEXIST, Refusal::None},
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
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(refusal_at_create(c.error_number), c.expected) << "errno " << c.error_number;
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
// everything in it at the end of the test.
class HostFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvin-fs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }

  [[nodiscard]] std::string path(const std::string& name) const { return (directory_ / name).string(); }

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

TEST_F(HostFileSystemTest, AnExistingFileIsOpenedWithoutCuttingAndCutAtItsFirstWriteOut) {
  const std::string file = path("HELLO1.BBS");
  put(file, "an older and longer page");

  const auto opened = files_.open_write(file);
  ASSERT_EQ(opened.refusal, Refusal::None);
  ASSERT_GE(opened.handle, 0);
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
  const auto opened = files_.open_write(file);
  ASSERT_EQ(opened.refusal, Refusal::None);
  ASSERT_EQ(files_.write(opened.handle, "XYZ").count, 3U);
  EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents_of(file), "XYZ");
}

TEST_F(HostFileSystemTest, AMissingFileIsReportedThenCreatedEmptyWithTheUmaskApplied) {
  const std::string file = path("NEW.BBS");
  EXPECT_EQ(files_.open_write(file).refusal, Refusal::FileNotFound);

  const mode_t old_mask = umask(022);
  const Refusal created = files_.create(file);
  umask(old_mask);
  ASSERT_EQ(created, Refusal::None);

  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0644U);
  EXPECT_EQ(status.st_size, 0);

  const auto opened = files_.open_write(file);
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
}

TEST_F(HostFileSystemTest, CreatingAFileThatAppearedMeanwhileIsNoRefusalAndKeepsIt) {
  const std::string file = path("RACE.BBS");
  put(file, "someone else's");
  EXPECT_EQ(files_.create(file), Refusal::None);
  EXPECT_EQ(contents_of(file), "someone else's");
}

TEST_F(HostFileSystemTest, AReadOnlyFileIsRefusedAndLeftUntouchedEvenForRoot) {
  const std::string file = path("LOCKED.BBS");
  put(file, "keep me");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  const auto opened = files_.open_write(file);
  EXPECT_EQ(opened.refusal, Refusal::AccessDenied);
  EXPECT_LT(opened.handle, 0);

  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(contents_of(file), "keep me");
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(HostFileSystemTest, OpenRefusalsOfRealPaths) {
  ASSERT_EQ(mkdir(path("BULLETIN").c_str(), 0755), 0);
  put(path("PLAIN"), "");
  ASSERT_EQ(symlink("LOOP.B", path("LOOP.A").c_str()), 0);
  ASSERT_EQ(symlink("LOOP.A", path("LOOP.B").c_str()), 0);

  struct Case {
    std::string name;
    Refusal expected;
  };
  const Case cases[] = {
      {"BULLETIN", Refusal::AccessDenied},       // a directory
      {"PLAIN/X.BBS", Refusal::PathNotFound},    // a file used as a directory
      {"LOOP.A", Refusal::PathNotFound},         // a loop of links
      {"MISSING/X.BBS", Refusal::FileNotFound},  // the create that follows tells
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files_.open_write(path(c.name)).refusal, c.expected) << c.name;
  }
}

TEST_F(HostFileSystemTest, CreateRefusalsOfRealPaths) {
  put(path("PLAIN"), "");
  struct Case {
    std::string name;
    Refusal expected;
  };
  const Case cases[] = {
      {"MISSING/X.BBS", Refusal::PathNotFound},
      {"PLAIN/X.BBS", Refusal::PathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files_.create(path(c.name)), c.expected) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(path("MISSING")));
}

TEST_F(HostFileSystemTest, AShortWriteIsAFullDiskAndIsNotMadeUpFor) {
  // A file size limit makes a real short write: the kernel writes up to the
  // limit and reports the count.
  const std::string file = path("FULL.BBS");
  put(file, "");
  const auto opened = files_.open_write(file);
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
  EXPECT_EQ(contents_of(file), "0123456789");
}

TEST_F(HostFileSystemTest, DevNullTakesEverythingAndHasNothingToCut) {
  const auto opened = files_.open_write("/dev/null");
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(files_.cut(opened.handle), Refusal::None);
  const auto written = files_.write(opened.handle, std::string(512, 'x'));
  EXPECT_EQ(written.count, 512U);
  EXPECT_EQ(written.refusal, Refusal::None);
  EXPECT_EQ(files_.seek_end(opened.handle), Refusal::None);
  EXPECT_EQ(files_.close(opened.handle), Refusal::None);
}

TEST_F(HostFileSystemTest, DevFullIsAFullDisk) {
  if (geteuid() != 0 || access("/dev/full", F_OK) != 0) GTEST_SKIP() << "needs root and /dev/full";
  const auto opened = files_.open_write("/dev/full");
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
  EXPECT_EQ(files_.cut(closed), Refusal::AccessDenied);
  EXPECT_EQ(files_.write(closed, "x").refusal, Refusal::AccessDenied);
  EXPECT_EQ(files_.seek_end(closed), Refusal::SeekFailed);
  EXPECT_EQ(files_.close(closed), Refusal::AccessDenied);
}

TEST_F(HostFileSystemTest, EntriesAreTheNamesInByteOrderWithoutDotAndDotDot) {
  put(path("hello1.bbs"), "");
  put(path("HELLO1.BBS"), "");
  put(path("b"), "");
  ASSERT_EQ(mkdir(path("bulletin").c_str(), 0755), 0);
  const std::vector<std::string> expected = {"HELLO1.BBS", "b", "bulletin", "hello1.bbs"};
  EXPECT_EQ(files_.entries(directory_.string()), expected);
  EXPECT_TRUE(files_.entries(path("bulletin")).empty());
  EXPECT_TRUE(files_.entries(path("MISSING")).empty());
  EXPECT_TRUE(files_.entries(path("b")).empty());  // a file, not a directory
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
