/*
 * Predicts what echo or printf would write from the command's words alone, running nothing.
 * PrintedText picks the program by its base name; echo's words are joined by spaces and returned
 * both raw and decoded, while printf goes through a small formatter that shares the same escape
 * decoder.
 */
#include "harness/shell_output.h"

#include <cctype>
#include <string_view>

#include "harness/shell_programs.h"

namespace tavelund::harness::shell {

namespace {

// The backslash escapes of echo (as dash's echo reads them) and of printf's format.
std::string DecodeEscapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char e = text[++i];
    if (e == 'n') {
      out.push_back('\n');
    } else if (e == 't') {
      out.push_back('\t');
    } else if (e == 'x') {
      int value = 0, digits = 0;
      // Takes at most two hex digits; h | 0x20 folds letters to lower case, so \x4A gives 4 * 16 +
      // 10 = 74, the letter J.
      while (digits < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
        const char h = text[++i];
        value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        ++digits;
      }
      out.push_back(static_cast<char>(value));
    } else if (e >= '0' && e <= '7') {
      int value = 0, digits = 0;
      // Back onto the backslash, so that text[i + 1] is the first digit again: \0101 skips its
      // leading 0 and reads 101, which is 65, just as \101 does.
      --i;
      if (text[i + 1] == '0') ++i;  // echo's \0NNN
      while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
        value = value * 8 + (text[++i] - '0');
        ++digits;
      }
      out.push_back(static_cast<char>(value & 0xff));
    } else {
      out.push_back(e);
    }
  }
  return out;
}

// printf's output for a format and its arguments, with %s-like directives filled in order.
std::string Printf(const Fields& argv) {
  if (argv.size() < 2) return {};
  const std::string format = DecodeEscapes(argv[1]);
  std::size_t next = 2;
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ #0123456789.").find(format[j]) != std::string_view::npos) ++j;
    if (j < format.size() && format[j] == '%') {
      out.push_back('%');
    } else if (next < argv.size()) {
      // Conversion letters other than b are not told apart: the argument goes in as written,
      // without padding or number formatting.
      out += j < format.size() && format[j] == 'b' ? DecodeEscapes(argv[next]) : argv[next];
      ++next;
    }
    i = j;
  }
  return out;
}

}  // namespace

std::vector<std::string> PrintedText(const Fields& argv) {
  std::vector<std::string> texts;
  if (argv.empty()) return texts;
  const std::string_view base = BaseName(argv[0]);
  if (base == "echo") {
    std::size_t first = 1;
    // Only leading options are dropped; in `echo a -n` the -n is text.
    while (first < argv.size() &&
           (argv[first] == "-n" || argv[first] == "-e" || argv[first] == "-E")) {
      ++first;
    }
    std::string text;
    for (std::size_t i = first; i < argv.size(); ++i) {
      if (i > first) text.push_back(' ');
      text += argv[i];
    }
    texts.push_back(text);
    texts.push_back(DecodeEscapes(text));
  } else if (base == "printf") {
    texts.push_back(Printf(argv));
  }
  return texts;
}

}  // namespace tavelund::harness::shell
