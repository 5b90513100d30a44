// The printer device, with a temporary file standing in for /dev/lp0.
#include "runtime/posix/printer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace runtime::posix {
namespace {

class LinePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvin-lp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    device_ = (directory_ / "lp0").string();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  static std::string contents_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path directory_;
  std::string device_;
};

TEST_F(LinePrinterTest, TheDeviceIsOpenedAtTheFirstWriteAndKeptOpen) {
  LinePrinter printer(device_);
  // Not opened at construction: the device may appear later.
  std::ofstream(device_).close();
  ASSERT_TRUE(printer.write("AB"));
  // The open device is kept: a new file under the name gets nothing.
  ASSERT_EQ(std::filesystem::remove(device_), true);
  std::ofstream(device_).close();
  ASSERT_TRUE(printer.write("CD\r\n"));
  EXPECT_EQ(contents_of(device_), "");
}

TEST_F(LinePrinterTest, WritesEveryByteInOrder) {
  std::ofstream(device_).close();
  {
    LinePrinter printer(device_);
    ASSERT_TRUE(printer.write("AB"));
    ASSERT_TRUE(printer.write(std::string("\0\xDB\r\n", 4)));
  }
  EXPECT_EQ(contents_of(device_), std::string("AB\0\xDB\r\n", 6));
}

TEST_F(LinePrinterTest, AMissingDeviceCantBeWritten) {
  LinePrinter printer(device_);
  EXPECT_FALSE(printer.write("A"));
  EXPECT_FALSE(printer.write("A"));
}

TEST_F(LinePrinterTest, ADeviceThatRefusesTheWriteIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "needs /dev/full";
  LinePrinter printer("/dev/full");
  EXPECT_FALSE(printer.write("A"));
}

TEST(LinePrinter, TheDefaultDeviceIsTheFirstParallelPort) { EXPECT_STREQ(LinePrinter::default_device, "/dev/lp0"); }

}  // namespace
}  // namespace runtime::posix
