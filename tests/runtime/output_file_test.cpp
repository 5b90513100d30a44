// The output file: open without cutting, the cut at the first write-out,
// one write per full buffer, the close, and every refusal with its code.
#include "runtime/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "fakes/expect_raises.h"
#include "fakes/fake_platform.h"

namespace {

using Call = fakes::MemoryFileSystem::Call;
using runtime::Refusal;

constexpr const char* hello = "/bbs/display/HELLO1.BBS";

class OutputFileTest : public ::testing::Test {
 protected:
  void close_all() { files.close_output({}); }
  void close_one(int number) { files.close_output(std::array{number}); }

  fakes::MemoryFileSystem fs;
  runtime::Trap trap;
  runtime::OutputFiles files{fs, trap};
};

TEST_F(OutputFileTest, AMissingFileIsCreatedUpperCaseAndIsEmptyWhenNothingIsWritten) {
  files.open_output("hello1.bbs", 1);
  ASSERT_TRUE(fs.files.contains(hello));
  close_all();
  EXPECT_EQ(fs.files.at(hello).data, "");
  EXPECT_EQ(fs.open_handles(), 0);
  EXPECT_TRUE(fs.write_sizes.empty());
}

TEST_F(OutputFileTest, TheFileIsOpenedOnceAndLockedBeforeAnythingIsWritten) {
  // A missing file: one open creates it, and that handle is written.
  files.open_output("NEW.BBS", 1);
  files.append(1, "page\r\n");
  close_all();
  EXPECT_EQ(fs.calls, (std::vector<Call>{Call::Open, Call::Lock, Call::Cut, Call::Write, Call::SeekEnd, Call::Close}));
  EXPECT_EQ(fs.files.at("/bbs/display/NEW.BBS").data, "page\r\n");
}

TEST_F(OutputFileTest, AnExistingFileIsReusedAndHoldsExactlyTheNewBytes) {
  fs.files["/bbs/display/hello1.bbs"].data = std::string(2000, 'o');
  files.open_output("HELLO1.BBS", 1);
  EXPECT_EQ(fs.files.at("/bbs/display/hello1.bbs").data.size(), 2000U);  // not cut at the open
  files.append(1, "new page\r\n");
  close_all();
  EXPECT_EQ(fs.files.at("/bbs/display/hello1.bbs").data, "new page\r\n");
  EXPECT_FALSE(fs.files.contains(hello));
}

TEST_F(OutputFileTest, TheFileReachesTheDiskInOneWritePerFullBufferAndOneAtTheClose) {
  files.open_output("HELLO1.BBS", 1);
  const std::string page(900, 'x');
  files.append(1, page);
  // 512 bytes fill the buffer; it is written out only when the 513th comes.
  EXPECT_EQ(fs.write_sizes, (std::vector<std::size_t>{512}));
  close_all();
  EXPECT_EQ(fs.write_sizes, (std::vector<std::size_t>{512, 388}));
  EXPECT_EQ(fs.files.at(hello).data, page);

  // Exactly 512 bytes stay in the buffer until the close.
  files.open_output("OTHER.BBS", 1);
  files.append(1, std::string(512, 'y'));
  EXPECT_EQ(fs.write_sizes.size(), 2U);
  close_all();
  EXPECT_EQ(fs.write_sizes.back(), 512U);
}

TEST_F(OutputFileTest, BytesFrom128UpAreWrittenUnchanged) {
  files.open_output("HELLO1.BBS", 1);
  std::string all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    all.push_back(static_cast<char>(byte));
  }
  files.append(1, all);
  close_all();
  EXPECT_EQ(fs.files.at(hello).data, all);
}

TEST_F(OutputFileTest, OpenFailuresRaiseTheirCodesAndLeaveAnExistingFileUntouched) {
  struct Case {
    const char* what;
    std::string name;
    int number;
    Call call;
    Refusal refusal;
    runtime::ErrorCode code;
  };
  const Case cases[] = {
      {"empty name", "", 1, Call::Close, Refusal::None, 52},
      {"file number 0", "X.BBS", 0, Call::Close, Refusal::None, 52},
      {"file number 256", "X.BBS", 256, Call::Close, Refusal::None, 52},
      {"bad name", "BULLETIN12.BBS", 1, Call::Close, Refusal::None, 64},
      {"other drive", "D:X.BBS", 1, Call::Close, Refusal::None, 68},
      {"missing directory", "NOWHERE\\X.BBS", 1, Call::Close, Refusal::None, 76},
      {"locked", "OLD.BBS", 1, Call::Open, Refusal::Locked, 70},
      {"no handle", "OLD.BBS", 1, Call::Open, Refusal::NoRoom, 67},
      {"not ready", "OLD.BBS", 1, Call::Open, Refusal::NotReady, 71},
      {"unknown media", "OLD.BBS", 1, Call::Open, Refusal::UnknownMedia, 72},
      {"device", "OLD.BBS", 1, Call::Open, Refusal::DeviceIo, 57},
      {"no such unit", "OLD.BBS", 1, Call::Open, Refusal::NoDevice, 68},
      {"another user's link", "OLD.BBS", 1, Call::Open, Refusal::AccessDenied, 75},
      {"directory full at create", "NEW.BBS", 1, Call::Open, Refusal::NoRoom, 67},
      {"another run holds the lock", "OLD.BBS", 1, Call::Lock, Refusal::Locked, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::MemoryFileSystem local;
    local.files["/bbs/display/OLD.BBS"].data = "old contents";
    if (c.refusal != Refusal::None) {
      local.refuse(c.call, 1, c.refusal);
    }
    runtime::Trap local_trap;
    runtime::OutputFiles local_files(local, local_trap);
    EXPECT_RAISES(local_files.open_output(c.name, c.number), c.code);
    EXPECT_FALSE(local_files.is_open(1));
    EXPECT_EQ(local.files.at("/bbs/display/OLD.BBS").data, "old contents");
    EXPECT_EQ(local.open_handles(), 0);
    EXPECT_EQ(local.files.size(), 1U);  // nothing created
  }
}

TEST_F(OutputFileTest, AReadOnlyFileIsRefusedAndUnchanged) {
  fs.files[hello] = {"read only", true};
  EXPECT_RAISES(files.open_output("HELLO1.BBS", 1), 75);
  EXPECT_EQ(fs.files.at(hello).data, "read only");
}

TEST_F(OutputFileTest, ANumberOrPathOpenAlreadyIs55) {
  files.open_output("HELLO1.BBS", 1);
  EXPECT_RAISES(files.open_output("OTHER.BBS", 1), 55);
  EXPECT_RAISES(files.open_output("hello1.bbs", 2), 55);
  EXPECT_RAISES(files.open_output("..\\DISPLAY\\HELLO1.BBS", 3), 55);
  // The second handles were closed again, and never locked.
  EXPECT_EQ(fs.open_handles(), 1);
  EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), Call::Lock), 1);
  EXPECT_FALSE(fs.files.contains("/bbs/display/OTHER.BBS"));
  files.open_output("OTHER.BBS", 2);
  EXPECT_TRUE(files.is_open(2));
}

TEST_F(OutputFileTest, AFullDiskClosesTheFileAtOnceAndKeepsWhatReachedIt) {
  fs.space = 300;
  files.open_output("HELLO1.BBS", 1);
  EXPECT_RAISES(files.append(1, std::string(600, 'z')), 61);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_EQ(fs.open_handles(), 0);
  EXPECT_EQ(fs.files.at(hello).data, std::string(300, 'z'));
  // The end does not touch the file again.
  const auto calls = fs.calls.size();
  close_all();
  EXPECT_EQ(fs.calls.size(), calls);
}

TEST_F(OutputFileTest, ACutRefusedAsAFullDiskClosesTheFileAtOnce) {
  fs.files[hello].data = "yesterday";
  files.open_output("HELLO1.BBS", 1);
  fs.refuse(Call::Cut, 1, Refusal::DiskFull);
  EXPECT_RAISES(files.append(1, std::string(513, 'c')), 61);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_EQ(fs.open_handles(), 0);
  EXPECT_TRUE(fs.write_sizes.empty());
  // The end does not touch the file again.
  const auto calls = fs.calls.size();
  close_all();
  EXPECT_EQ(fs.calls.size(), calls);

  // Cut at the close, with fewer than a buffer's bytes.
  files.open_output("HELLO1.BBS", 1);
  files.append(1, "short");
  fs.refuse(Call::Cut, 2, Refusal::DiskFull);
  EXPECT_RAISES(close_all(), 61);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_EQ(fs.open_handles(), 0);
}

TEST_F(OutputFileTest, ACutRefusedOtherwiseKeepsTheFileOpenForTheEnd) {
  files.open_output("HELLO1.BBS", 1);
  fs.refuse(Call::Cut, 1, Refusal::AccessDenied);
  EXPECT_RAISES(files.append(1, std::string(513, 'c')), 75);
  EXPECT_TRUE(files.is_open(1));
  close_all();
  EXPECT_EQ(fs.open_handles(), 0);
}

TEST_F(OutputFileTest, AFullDiskReportedAtTheCloseIs61AndFreesTheRecord) {
  files.open_output("HELLO1.BBS", 1);
  files.append(1, "short");
  fs.refuse(Call::Write, 1, Refusal::DiskFull);
  EXPECT_RAISES(close_all(), 61);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_EQ(fs.open_handles(), 0);
}

TEST_F(OutputFileTest, AnotherWriteRefusalLosesTheBytesButKeepsTheFileOpen) {
  struct Case {
    Refusal refusal;
    runtime::ErrorCode code;
  };
  for (const Case c : {Case{Refusal::Locked, 70}, Case{Refusal::AccessDenied, 75}, Case{Refusal::WriteFault, 25}}) {
    fakes::MemoryFileSystem local;
    runtime::Trap local_trap;
    runtime::OutputFiles local_files(local, local_trap);
    local_files.open_output("HELLO1.BBS", 1);
    local.refuse(Call::Write, 1, c.refusal);
    EXPECT_RAISES(local_files.append(1, std::string(513, 'a')), c.code);
    EXPECT_TRUE(local_files.is_open(1));
    local_files.append(1, "b");
    local_files.close_output({});
    // The held 512 bytes are lost, and so is the rest of the failed step.
    EXPECT_EQ(local.files.at(hello).data, "b");
    EXPECT_EQ(local.open_handles(), 0);
  }
}

TEST_F(OutputFileTest, CloseFailuresFreeTheRecordBeforeTheyAreRaised) {
  files.open_output("HELLO1.BBS", 1);
  fs.refuse(Call::SeekEnd, 1, Refusal::SeekFailed);
  EXPECT_RAISES(close_one(1), 63);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_EQ(fs.open_handles(), 0);

  files.open_output("HELLO1.BBS", 1);
  fs.refuse(Call::Close, 2, Refusal::DiskFull);  // the first close was the one above
  EXPECT_RAISES(close_one(1), 61);
  EXPECT_FALSE(files.is_open(1));
}

TEST_F(OutputFileTest, ClosingANumberThatIsNotOpenDoesNothing) {
  close_one(1);
  close_one(7);
  files.open_output("HELLO1.BBS", 1);
  close_one(2);
  EXPECT_TRUE(files.is_open(1));
  close_one(1);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_TRUE(fs.calls.back() == Call::Close);
}

TEST(RefusalError, EachRefusalHasItsCode) {
  struct Case {
    Refusal refusal;
    runtime::ErrorCode code;
  };
  const Case cases[] = {
      {Refusal::None, 0},          {Refusal::PathNotFound, 76}, {Refusal::FileNotFound, 53},
      {Refusal::AccessDenied, 75}, {Refusal::Locked, 70},       {Refusal::NoRoom, 67},
      {Refusal::NoDevice, 68},     {Refusal::NotReady, 71},     {Refusal::UnknownMedia, 72},
      {Refusal::DeviceIo, 57},     {Refusal::DiskFull, 61},     {Refusal::WriteFault, 25},
      {Refusal::SeekFailed, 63},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::refusal_error(c.refusal), c.code) << static_cast<int>(c.refusal);
  }
}

}  // namespace
