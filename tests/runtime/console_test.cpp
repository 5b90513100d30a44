// The console services on a fake platform: colours, cursor, the timed wait,
// the line check with the operator's requests, printer echo, and the
// console channel when standard output is not the screen.
#include "runtime/console.h"

#include <gtest/gtest.h>

#include "fakes/expect_raises.h"
#include "fakes/fake_platform.h"

namespace {

constexpr std::int64_t second = 1'000'000'000;

class ConsoleTest : public ::testing::Test {
 protected:
  fakes::FakePlatform fake;
  runtime::Trap trap;
  runtime::Console console{fake.platform, trap};

  void write(std::string_view text) {
    for (char c : text) {
      console.write_character(static_cast<std::uint8_t>(c));
    }
  }
  // How long a wait of n seconds lasted on the fake monotonic clock.
  std::int64_t timed_wait(std::int32_t seconds) {
    const std::int64_t start = fake.clock.monotonic;
    console.wait_seconds_or_key(seconds);
    return fake.clock.monotonic - start;
  }
};

TEST_F(ConsoleTest, SetColourMakesTheAttributeAndRejectsWhatIsOutOfRange) {
  struct Case {
    std::optional<int> foreground;
    std::optional<int> background;
    int attribute;  // -1: error 5, attribute unchanged
  };
  const Case cases[] = {
      {7, 0, 0x07},
      {12, 0, 0x0C},
      {15, 0, 0x0F},
      {9, 0, 0x09},
      {8, 0, 0x08},
      {31, 0, 0x8F},
      {16, 1, 0x90},
      {14, 9, 0x1E},
      {std::nullopt, 2, 0x27},
      {4, std::nullopt, 0x04},
      {32, 0, -1},
      {7, 16, -1},
      {-1, 0, -1},
      {7, -1, -1},
      {std::nullopt, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    fakes::FakePlatform local;
    runtime::Trap local_trap;
    runtime::Console local_console(local.platform, local_trap);
    if (c.attribute < 0) {
      EXPECT_RAISES(local_console.set_colour(c.foreground, c.background), 5);
      EXPECT_EQ(local_console.attribute(), 0x07);
    } else {
      local_console.set_colour(c.foreground, c.background);
      EXPECT_EQ(local_console.attribute(), c.attribute)
          << c.foreground.value_or(-9) << "/" << c.background.value_or(-9);
    }
  }
}

TEST_F(ConsoleTest, ClearAndWriteUseTheCurrentAttribute) {
  console.set_colour(7, 0);
  console.clear_screen();
  EXPECT_EQ(console.screen().cell(25, 80), (runtime::Cell{' ', 0x07}));
  write("a");
  console.set_colour(12, 0);
  write("b");
  EXPECT_EQ(console.screen().cell(1, 1), (runtime::Cell{'a', 0x07}));
  EXPECT_EQ(console.screen().cell(1, 2), (runtime::Cell{'b', 0x0C}));
}

TEST_F(ConsoleTest, PlaceCursorLimits) {
  console.place_cursor(25, 1);
  EXPECT_EQ(console.screen().cursor_row(), 25);
  console.place_cursor(2, 80);
  for (auto [row, column] : {std::pair{26, 1}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 81}}) {
    EXPECT_RAISES(console.place_cursor(row, column), 5);
    EXPECT_EQ(console.screen().cursor_row(), 2);
    EXPECT_EQ(console.screen().cursor_column(), 80);
  }
  console.place_cursor(std::nullopt, 5);
  EXPECT_EQ(console.screen().cursor_row(), 2);
  EXPECT_EQ(console.screen().cursor_column(), 5);
  console.place_cursor(9, std::nullopt);
  EXPECT_EQ(console.screen().cursor_row(), 9);
  EXPECT_EQ(console.screen().cursor_column(), 5);
}

TEST(WaitTicks, EighteenTicksASecondPlusAFifthRounded) {
  struct Case {
    std::int32_t seconds;
    std::optional<std::int64_t> ticks;
  };
  const Case cases[] = {
      {1, 18},
      {2, 36},
      {3, 55},
      {4, 73},
      {5, 91},
      {10, 182},
      {15, 273},
      {131071, 2385492},
      {0, std::nullopt},
      {-1, std::nullopt},
      {131072, std::nullopt},
      {INT32_MIN, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::wait_ticks(c.seconds), c.ticks) << c.seconds;
  }
  // 65536/1193182 s a tick: 10 s is 9.996423 s, 15 s is 14.994634 s.
  EXPECT_NEAR(runtime::ticks_to_ns(182), 9'996'423'010, 1);
  EXPECT_NEAR(runtime::ticks_to_ns(273), 14'994'634'515, 1);
  EXPECT_NEAR(runtime::ticks_to_ns(2385492), 131'024'105'050'193, 1);
}

TEST_F(ConsoleTest, AWaitWithoutAKeyRunsItsFullLength) {
  EXPECT_NEAR(timed_wait(10), 9'996'423'010, 100'000);
  EXPECT_NEAR(timed_wait(15), 14'994'634'515, 100'000);
}

TEST_F(ConsoleTest, AKeyDuringTheWaitEndsItAndStaysQueued) {
  fake.keyboard.type_at(fake.clock.monotonic + 3 * second, "k");
  EXPECT_NEAR(timed_wait(10), 3 * second, 100'000);
  EXPECT_EQ(fake.keyboard.queue, "k");
  EXPECT_EQ(fake.keyboard.read, "");
}

TEST_F(ConsoleTest, KeysTypedBeforeTheWaitDoNotEndIt) {
  fake.keyboard.queue = "early";
  EXPECT_NEAR(timed_wait(10), 9'996'423'010, 100'000);
  fake.keyboard.type_at(fake.clock.monotonic + 2 * second, "x");
  EXPECT_NEAR(timed_wait(10), 2 * second, 100'000);
  EXPECT_EQ(fake.keyboard.queue, "earlyx");
}

TEST_F(ConsoleTest, ARequestEndsTheWaitAtOnce) {
  fake.keyboard.request_at(fake.clock.monotonic + second, {.break_request = true});
  EXPECT_NEAR(timed_wait(10), second, 100'000);
}

TEST_F(ConsoleTest, AWaitOutOfRangeWaitsForAKeyOnly) {
  fake.keyboard.type_at(fake.clock.monotonic + 500 * second, "k");
  EXPECT_NEAR(timed_wait(0), 500 * second, 100'000);
  fake.keyboard.type_at(fake.clock.monotonic + 700 * second, "k");
  EXPECT_NEAR(timed_wait(-3), 700 * second, 100'000);
}

TEST(ConsoleWithoutKeyboard, WaitsRunTheirFullTimeAndAnUnlimitedWaitReturns) {
  fakes::FakePlatform fake;
  fake.keyboard.console = false;
  runtime::Trap trap;
  runtime::Console console(fake.platform, trap);
  const std::int64_t start = fake.clock.monotonic;
  console.wait_seconds_or_key(10);
  EXPECT_NEAR(fake.clock.monotonic - start, 9'996'423'010, 100'000);
  console.wait_seconds_or_key(0);  // nothing could end it: it does not hang
}

TEST_F(ConsoleTest, LineCheckWithNothingPendingReturns) {
  console.line_check();
  EXPECT_FALSE(console.printer_echo());
}

TEST_F(ConsoleTest, ABreakRequestEndsTheRunAtTheCheck) {
  fake.keyboard.pending.break_request = true;
  EXPECT_THROW(console.line_check(), runtime::BreakEnd);
  EXPECT_FALSE(fake.keyboard.pending.any());
}

TEST_F(ConsoleTest, APauseHoldsTheCheckUntilAKeyWhichIsSwallowed) {
  fake.keyboard.pending.pause = true;
  fake.keyboard.type_at(fake.clock.monotonic + 60 * second, "q");
  const std::int64_t start = fake.clock.monotonic;
  console.line_check();
  EXPECT_GE(fake.clock.monotonic - start, 60 * second);
  EXPECT_EQ(fake.keyboard.read, "q");
  EXPECT_EQ(fake.keyboard.queue, "");
}

TEST_F(ConsoleTest, APauseEndedByAKeyLeavesItQueuedWhenOthersWereWaiting) {
  fake.keyboard.queue = "ab";
  fake.keyboard.pending.pause = true;
  fake.keyboard.type_at(fake.clock.monotonic + second, "c");
  console.line_check();
  EXPECT_EQ(fake.keyboard.queue, "abc");
  EXPECT_EQ(fake.keyboard.read, "");
}

TEST_F(ConsoleTest, ABreakWhilePausedEndsThePauseAndTheRun) {
  fake.keyboard.pending.pause = true;
  fake.keyboard.request_at(fake.clock.monotonic + 5 * second, {.break_request = true});
  EXPECT_THROW(console.line_check(), runtime::BreakEnd);
}

TEST_F(ConsoleTest, ASecondPauseRequestEndsThePause) {
  fake.keyboard.pending.pause = true;
  fake.keyboard.request_at(fake.clock.monotonic + 5 * second, {.pause = true});
  console.line_check();
  EXPECT_EQ(fake.keyboard.read, "");
}

TEST_F(ConsoleTest, EchoToggleCopiesConsoleCharactersToThePrinter) {
  console.clear_screen();
  fake.keyboard.pending.echo_toggle = true;
  console.line_check();
  EXPECT_TRUE(console.printer_echo());
  write("hi");
  console.line_end();
  EXPECT_EQ(fake.printer.printed, "hi\r\n");

  // A printer that can't be written: error 57, and the screen gets nothing.
  fake.printer.fail = true;
  EXPECT_RAISES(write("!"), 57);
  EXPECT_EQ(console.screen().cell(2, 1).character, ' ');

  fake.keyboard.pending.echo_toggle = true;
  console.line_check();
  EXPECT_FALSE(console.printer_echo());
  write("!");
  EXPECT_EQ(console.screen().cell(2, 1).character, '!');
}

TEST_F(ConsoleTest, OnTheScreenTheModelIsShownAtEachCheckAndWaitAndGivenBackAtTheEnd) {
  console.line_check();
  EXPECT_EQ(fake.screen.shows, 0) << "the screen is not taken before the first screen operation";
  console.clear_screen();
  write("x");
  EXPECT_EQ(fake.screen.shows, 0);  // shown at the check, not at each character
  console.line_check();
  ASSERT_EQ(fake.screen.shows, 1);
  EXPECT_EQ(fake.screen.shown->cell(1, 1), (runtime::Cell{'x', 0x07}));
  EXPECT_EQ(fake.screen.shown->cursor_column(), 2);

  console.set_colour(12, 0);
  write("y");
  console.wait_seconds_or_key(1);
  ASSERT_GE(fake.screen.shows, 2);
  EXPECT_EQ(fake.screen.shown->cell(1, 2), (runtime::Cell{'y', 0x0C}));
  EXPECT_EQ(fake.output.writes, 0) << "nothing drawn goes through standard output";

  console.restore_console();
  EXPECT_EQ(fake.screen.releases, 1);
  ASSERT_TRUE(fake.screen.released.has_value());
  EXPECT_EQ(fake.screen.released->cell(1, 2), (runtime::Cell{'y', 0x0C}));
  EXPECT_TRUE(fake.keyboard.restored);
}

TEST_F(ConsoleTest, TextBeforeTheScreenIsTakenGoesOutAsTextAndFirst) {
  // "*Break*" at the very first check: nothing is drawn yet, so the text
  // goes out as it is (the adapter shows its glyphs).
  console.write_standard_output("*Break*\xDB");
  console.clear_screen();
  write("z");
  console.flush();
  EXPECT_EQ(fake.output.written, "*Break*\xDB");
  ASSERT_EQ(fake.screen.shows, 1);
  EXPECT_EQ(fake.screen.shown->cell(1, 1).character, 'z');
  // Once the screen is taken, such text lands on the model at the cursor.
  console.write_standard_output("AB\r\nC");
  console.flush();
  EXPECT_EQ(fake.output.written, "*Break*\xDB");
  EXPECT_EQ(fake.screen.shown->cell(1, 2).character, 'A');
  EXPECT_EQ(fake.screen.shown->cell(1, 3).character, 'B');
  EXPECT_EQ(fake.screen.shown->cell(2, 1).character, 'C');
}

TEST(ConsoleRedirected, TheConsoleChannelWritesRawBytesAndCrLf) {
  fakes::FakePlatform fake;
  fake.output.console = false;
  runtime::Trap trap;
  runtime::Console console(fake.platform, trap);
  console.clear_screen();
  console.set_colour(12, 0);
  for (char c : std::string("\xC4\xBF x")) {
    console.write_character(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(console.column(), 5);
  console.line_end();
  EXPECT_EQ(console.column(), 1);
  console.flush();
  EXPECT_EQ(fake.output.written, "\xC4\xBF x\r\n");
  // The model is not written; screen operations change it only.
  EXPECT_EQ(console.screen().cell(1, 1).character, ' ');
  console.restore_console();
  EXPECT_EQ(fake.output.written, "\xC4\xBF x\r\n");
  EXPECT_EQ(fake.screen.shows, 0);
  EXPECT_EQ(fake.screen.releases, 0);
}

}  // namespace
