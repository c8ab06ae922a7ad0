// Display texts of values, the uptime text and chart row labels.
#include "decoder/display_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "decoder/catalogue.h"

namespace veskar1 {

namespace {

struct CodeName {
  int code;
  std::string_view name;
};

enum class Form { kPlain, kCoded, kHex, kFlag, kFixed2 };

struct DisplayForm {
  Form form = Form::kPlain;
  std::span<const CodeName> names;
};

constexpr CodeName kModeNames[] = {
    {1, "idle"}, {2, "deploy"}, {3, "safe"}, {4, "nominal"}, {5, "detumbling"}};
constexpr CodeName kPowerPointNames[] = {{0, "HW default"}, {1, "max power"}, {2, "SW settable"}};
constexpr CodeName kFlightPlanNames[] = {
    {0, "empty"},       {1, "running"},          {2, "paused"},         {3, "finished"},
    {4, "err loading"}, {5, "err invalid time"}, {6, "err start time"}, {7, "err running"}};
constexpr CodeName kAdcsModeNames[] = {{0, "off"}, {1, "determination"}, {2, "detumbling"}};
constexpr CodeName kMagnetometerNames[] = {{0, "AUX board"}, {1, "OBC"}};

constexpr std::array<DisplayForm, kValueCount> MakeForms() {
  std::array<DisplayForm, kValueCount> forms{};
  forms[kOperationalMode] = {Form::kCoded, kModeNames};
  forms[kLastCommandHash] = {Form::kHex, {}};
  forms[kFpePlanLoad] = forms[kFpePlanModified] = {Form::kFlag, {}};
  forms[kPowerPointMode] = {Form::kCoded, kPowerPointNames};
  for (int i : {28, 29, 30, 31, 41, 42, 45, 46, 50, 51}) forms[i] = {Form::kFixed2, {}};
  forms[kFlightPlanStatus] = {Form::kCoded, kFlightPlanNames};
  forms[kAdcsMode] = {Form::kCoded, kAdcsModeNames};
  forms[kMagnetometer] = {Form::kCoded, kMagnetometerNames};
  return forms;
}
constexpr std::array<DisplayForm, kValueCount> kForms = MakeForms();

void ReplacePoint(std::string& text, std::size_t from, std::string_view decimal_point) {
  if (decimal_point == ".") return;
  const auto dot = text.find('.', from);
  if (dot != std::string::npos) text.replace(dot, 1, decimal_point);
}

// Whole numbers within this bound print exactly as integers.
constexpr double kExactIntegerBound = 9007199254740992.0;  // 2^53

bool IsWhole(double value) {
  return std::fabs(value) < kExactIntegerBound && value == std::trunc(value);
}

void AppendInteger(std::string& out, std::int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

}  // namespace

std::string LocaleDecimalPoint() {
  const std::lconv* conv = std::localeconv();
  if (conv == nullptr || conv->decimal_point == nullptr || *conv->decimal_point == '\0') return ".";
  return conv->decimal_point;
}

namespace {

// "00" to "99", for writing two digits at a time.
constexpr std::array<char, 200> MakeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

}  // namespace

char* WriteFixed2Fast(char* p, double value, std::string_view decimal_point) {
  // The text rounds the value's 15-significant-digit decimal half away from zero. With
  // h = trunc(100 * value), only the tie point t = (|h| + 0.5) / 100 can round differently from
  // the binary value: t has at most 15 digits (|h| < 1e14), rounding to 15 digits is monotonic and
  // keeps t, so a value below t stays below t or becomes t itself, which is a tie. It becomes t
  // exactly when within half a unit of t's 15th digit, between 5e-16 and 5e-15 times t. So:
  // - farther from t than kNotTie * |100 value| (the product's rounding included): the binary
  //   side of t decides;
  // - within kSureTie * |100 value|: the decimal is t, which rounds away from zero;
  // - in between, and for large values, NaN and infinities: the exact path decides.
  // Truncation and comparisons stand in for a rounding call, which the baseline instruction set
  // cannot inline.
  constexpr double kFastBound = 1e15;
  constexpr double kTieBound = 1e14;  // below it t has at most 15 significant digits
  constexpr double kNotTie = 1e-14;
  constexpr double kSureTie = 2.5e-16;
  if (decimal_point.size() > kMaxDecimalPointSize) return nullptr;
  const double scaled = value * 100;
  const double magnitude = std::fabs(scaled);
  if (!(magnitude < kFastBound)) return nullptr;
  auto hundredths = static_cast<std::int64_t>(scaled);  // toward zero
  const double fraction = scaled - static_cast<double>(hundredths);
  if (fraction != 0) {
    const double from_tie = std::fabs(std::fabs(fraction) - 0.5);
    if (from_tie > kNotTie * magnitude) {
      if (fraction > 0.5) ++hundredths;
      if (fraction < -0.5) --hundredths;
    } else if (from_tie <= kSureTie * magnitude && magnitude < kTieBound) {
      if (fraction > 0) ++hundredths;  // away from zero from t
      if (fraction < 0) --hundredths;
    } else {
      return nullptr;
    }
  }
  if (hundredths < 0) {
    *p++ = '-';
    hundredths = -hundredths;
  }
  const auto h = static_cast<std::uint64_t>(hundredths);
  p = std::to_chars(p, p + 20, h / 100).ptr;
  if (decimal_point.size() == 1) {
    *p++ = decimal_point[0];
  } else {
    p = std::copy(decimal_point.begin(), decimal_point.end(), p);
  }
  std::memcpy(p, &kDigitPairs[2 * (h % 100)], 2);
  return p + 2;
}

void AppendFixed2(std::string& out, double value, std::string_view decimal_point) {
  char fast[kFixed2FastMax];
  if (const char* end = WriteFixed2Fast(fast, value, decimal_point)) {
    out.append(fast, static_cast<std::size_t>(end - fast));
    return;
  }
  if (!std::isfinite(value)) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    out.append(buf, r.ptr);
    return;
  }
  // The 15 significant digits, "d.dddddddddddddde+XX", as %.15g would round them.
  constexpr int kDigits = 15;
  char sci[32];
  const char* c = sci;
  const char* const sci_end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, kDigits - 1).ptr;
  const bool negative = *c == '-';
  if (negative) ++c;
  char digits[kDigits];
  digits[0] = c[0];
  std::memcpy(digits + 1, c + 2, kDigits - 1);
  c += kDigits + 2;  // past the digits, the point and the 'e'
  const bool negative_exponent = *c == '-';
  int exponent = 0;
  std::from_chars(c + 1, sci_end, exponent);
  if (negative_exponent) exponent = -exponent;

  // The decimal's digits from its leading place (or the units) down to hundredths; the
  // digit at place q is digits[exponent - q], zero outside the 15.
  auto digit_at = [&](int q) {
    const int i = exponent - q;
    return i >= 0 && i < kDigits ? digits[i] : '0';
  };
  char text[320];                // 309 integer digits at most, a carry and two decimals
  char* const first = text + 1;  // room for a carry
  char* last = first;
  for (int q = std::max(exponent, 0); q >= -2; --q) *last++ = digit_at(q);
  char* begin = first;
  if (digit_at(-3) >= '5') {  // half away from zero: the magnitude rounds up
    char* d = last;
    while (d != first && *(d - 1) == '9') *--d = '0';
    if (d == first) {
      *--begin = '1';
    } else {
      ++*(d - 1);
    }
  }
  // A negative that rounds to zero shows plain "0.00".
  if (negative && std::any_of(begin, last, [](char d) { return d != '0'; })) out += '-';
  out.append(begin, last - 2);
  out += decimal_point;
  out.append(last - 2, last);
}

std::string FormatFixed2(double value, std::string_view decimal_point) {
  std::string out;
  AppendFixed2(out, value, decimal_point);
  return out;
}

std::string FormatPlainNumber(double value, std::string_view decimal_point) {
  std::string out;
  if (IsWhole(value) && std::fabs(value) < 1e15) {
    AppendInteger(out, static_cast<std::int64_t>(value));
    return out;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  out.assign(buf, r.ptr);
  ReplacePoint(out, 0, decimal_point);
  return out;
}

bool IsFlag(int index) { return kForms[static_cast<std::size_t>(index)].form == Form::kFlag; }

std::string DisplayText(int index, double value, std::string_view decimal_point) {
  const DisplayForm& form = kForms[static_cast<std::size_t>(index)];
  switch (form.form) {
    case Form::kCoded:
      for (const CodeName& c : form.names) {
        if (value == c.code) return std::string(c.name);
      }
      break;
    case Form::kHex:
      if (IsWhole(value) && value >= 0) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "&h%llX", static_cast<unsigned long long>(value));
        return buf;
      }
      break;
    case Form::kFlag:
      return value != 0 ? "True" : "False";
    case Form::kFixed2:
      return FormatFixed2(value, decimal_point);
    case Form::kPlain:
      break;
  }
  return FormatPlainNumber(value, decimal_point);
}

std::string FormatUptime(std::int64_t s) {
  const std::int64_t days = s / 86400;
  const std::int64_t hours = (s - 86400 * days) / 3600;
  const std::int64_t minutes = (s - 86400 * days - 3600 * hours) / 60;
  const std::int64_t seconds = s - 86400 * days - 3600 * hours - 60 * minutes;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lldd %02lld:%02lld:%02lld", static_cast<long long>(days),
                static_cast<long long>(hours), static_cast<long long>(minutes),
                static_cast<long long>(seconds));
  return buf;
}

std::string FormatUptime(double seconds) {
  constexpr double kLimit = 9.2e18;
  if (!(std::fabs(seconds) < kLimit)) return FormatUptime(std::int64_t{0});
  return FormatUptime(static_cast<std::int64_t>(std::llround(seconds)));
}

}  // namespace veskar1
