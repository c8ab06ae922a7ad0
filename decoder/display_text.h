// The texts under which values are shown: names of coded states, hexadecimal, True/False,
// two-decimal readings and plain numbers, the uptime as days and time, and the chart's row labels.
// The record view and the text report both show exactly these texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veskar1 {

// The decimal separator of the C library's LC_NUMERIC locale ("." under the C locale). Each front
// end reads it once and hands it to whatever writes numbers; nothing else reads the locale.
std::string LocaleDecimalPoint();
// The C locale's decimal point: the default of the exports, and the analysis table's always.
inline constexpr std::string_view kCDecimalPoint = ".";

// The value with two decimals ("0.00"), using the given decimal separator. The value's decimal
// text to 15 significant digits (as "%.15g" writes it) rounds half away from zero: 5.135, held as
// 5.13499999999999978..., gives "5.14"; -0.125 gives "-0.13"; a negative that rounds to zero
// gives "0.00". NaN and infinities keep the C library's names ("inf").
std::string FormatFixed2(double value, std::string_view decimal_point);
void AppendFixed2(std::string& out, double value, std::string_view decimal_point);

// The fast form of AppendFixed2 for large exports: writes the text at p and returns its end, or
// returns nullptr (writing nothing) where only AppendFixed2 gives the exact text: very large
// values, values whose 15-digit decimal may or may not be a rounding tie, NaN and infinities,
// separators longer than 8 bytes.
inline constexpr std::size_t kMaxDecimalPointSize = 8;
inline constexpr std::size_t kFixed2FastMax = 1 + 16 + kMaxDecimalPointSize + 2;
char* WriteFixed2Fast(char* p, double value, std::string_view decimal_point);

// The plain decimal text of a number with up to 15 significant digits.
std::string FormatPlainNumber(double value, std::string_view decimal_point);

// Whether value `index` is a flag, shown "True" or "False".
bool IsFlag(int index);

// The text of value `index` as the record view shows it. A coded value whose code has no name
// shows its plain number.
std::string DisplayText(int index, double value, std::string_view decimal_point);

// A count of seconds as days and time: 59 gives "0d 00:00:59", 86400 "1d 00:00:00".
std::string FormatUptime(std::int64_t seconds);
// The uptime text of a stored value (rounded to whole seconds).
std::string FormatUptime(double seconds);


}  // namespace veskar1
