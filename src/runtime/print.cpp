// Writing print items and line ends on either channel.
#include "runtime/print.h"

#include "runtime/number_form.h"

namespace runtime {

void PrintStatements::select_file_channel(int file_number) {
  if (file_number < 1 || file_number > highest_file_number || !files_.is_open(file_number)) {
    trap_.raise_error(error::bad_file_name_or_number);
  }
  file_number_ = file_number;
}

void PrintStatements::write_item(std::string_view bytes) {
  if (file_number_ != 0) {
    files_.append(file_number_, bytes);
    return;
  }
  // An item that would run past column 80 starts on the next row.
  const int column = console_.column();
  if (column != 1 && static_cast<int>(bytes.size()) > 81 - column) {
    console_.line_end();
  }
  for (char byte : bytes) {
    console_.write_character(static_cast<std::uint8_t>(byte));
  }
}

void PrintStatements::end_line() {
  if (file_number_ != 0) {
    files_.append(file_number_, "\r\n");
  } else {
    console_.line_end();
  }
  file_number_ = 0;
}

void PrintStatements::print_text(std::string_view text) { write_item(text); }

void PrintStatements::print_text_eol(std::string_view text) {
  write_item(text);
  end_line();
}

void PrintStatements::print_count(float value) { write_item(format_count(value)); }

}  // namespace runtime
