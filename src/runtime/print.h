// The print statements: text and count items written one after the other to
// the console channel or, for one statement, to an open file.
//
// On the console an item that would run past column 80 starts on the next
// row, unless the cursor is in column 1 or the item is empty; a file line is
// never broken. The channel goes back to the console at every line end and
// at every failure.
#pragma once

#include <string_view>

#include "runtime/console.h"
#include "runtime/output_file.h"
#include "runtime/trap.h"

namespace runtime {

class PrintStatements {
 public:
  PrintStatements(Console& console, OutputFiles& files, Trap& trap) : console_(console), files_(files), trap_(trap) {}

  // The rest of this print statement, up to its line end, goes to the file
  // open under the number.
  void select_file_channel(int file_number);
  void print_text(std::string_view text);
  void print_text_eol(std::string_view text);
  void print_count(float value);

  // Back to the console channel, as after a failure.
  void reset_channel() { file_number_ = 0; }
  [[nodiscard]] bool on_console() const { return file_number_ == 0; }

 private:
  void write_item(std::string_view bytes);
  void end_line();

  Console& console_;
  OutputFiles& files_;
  Trap& trap_;
  int file_number_ = 0;  // 0: the console channel
};

}  // namespace runtime
