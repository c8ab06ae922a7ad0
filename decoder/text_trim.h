// Trimming blanks off texts: the one rule, and the blanks each text the program reads or shows
// trims. Each text keeps the blanks it has always trimmed, as files written before rely on them.
#pragma once

#include <cstddef>
#include <string_view>

namespace veskar1 {

// Catalogue captions are padded with spaces to the panel's column width; shown elsewhere they
// lose the padding, and only it.
inline constexpr std::string_view kCaptionPadding = " ";
// Spaces and tabs that lay out a line: the limits file's fields, the settings file's image folder,
// an HTTP header's value (its optional white space) and a timestamp before its clock.
inline constexpr std::string_view kLayoutBlanks = " \t";
// Spaces, tabs and line ends: a line typed into "Go to", a typed time, the white space before a
// frame dump's or KISS log's first byte, the end of a dump line or of an HTTP header line.
inline constexpr std::string_view kLineBlanks = " \t\r\n";
// What Qt's QString::trimmed trims in a received timestamp, whose Latin-1 bytes are kept as UTF-8:
// ASCII white space, U+0085 and U+00A0. The one rule by which the window and the batch tool show a
// timestamp (a text timestamp begins with the KISS command byte, a tab).
inline constexpr std::string_view kShownTimestampBlanks = " \t\n\v\f\r\xC2\x85\xC2\xA0";

namespace text_trim_detail {

// The length of the UTF-8 character that begins with `lead` (1 for a stray byte).
constexpr std::size_t CharLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// The blank of `blanks` (each of its UTF-8 characters is one) that `match` finds, or empty.
template <typename Match>
constexpr std::string_view FindBlank(std::string_view blanks, Match match) {
  for (std::size_t at = 0; at < blanks.size();) {
    const std::string_view blank = blanks.substr(at, CharLength(blanks[at]));
    if (match(blank)) return blank;
    at += blank.size();
  }
  return {};
}

}  // namespace text_trim_detail

// `text` without the blanks at its start. Each UTF-8 character of `blanks` is a blank: a blank of
// several bytes is trimmed only whole, so "\u00A0" never cuts into another character.
constexpr std::string_view TrimmedFront(std::string_view text, std::string_view blanks) {
  for (;;) {
    const std::string_view blank = text_trim_detail::FindBlank(
        blanks, [text](std::string_view b) { return text.starts_with(b); });
    if (blank.empty()) return text;
    text.remove_prefix(blank.size());
  }
}

// `text` without the blanks at its end, as TrimmedFront.
constexpr std::string_view TrimmedBack(std::string_view text, std::string_view blanks) {
  for (;;) {
    const std::string_view blank = text_trim_detail::FindBlank(
        blanks, [text](std::string_view b) { return text.ends_with(b); });
    if (blank.empty()) return text;
    text.remove_suffix(blank.size());
  }
}

// `text` without the blanks around it.
constexpr std::string_view Trimmed(std::string_view text, std::string_view blanks) {
  return TrimmedBack(TrimmedFront(text, blanks), blanks);
}

}  // namespace veskar1
