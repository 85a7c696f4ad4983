/*
 * Turns nanosecond UTC time points into date-time text and back. The parser walks the text from
 * left to right with one shared position that digits and expect move forward, and gives up at the
 * first mismatch. It checks the ranges of the date and time only once the whole text has been
 * read, and then takes the offset off to get UTC.
 */
#include "base/time.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace orv::time {

// `zone` is only appended; the time is not shifted to match it.
std::string format_utc(Timestamp t, std::string_view zone) {
  using namespace std::chrono;
  // floor rounds down before 1970 too, so the time of day is never negative: one nanosecond before
  // the epoch gives 1969-12-31 and 23:59:59.999999999.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<nanoseconds> hms{t - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  auto ns = hms.subseconds().count();
  if (ns != 0) {
    // 500,000,000 ns gives ".500", while 1,500 ns is no whole number of microseconds and gives
    // ".000001500".
    if (ns % 1'000'000 == 0) {
      out += fmt::format(".{:03}", ns / 1'000'000);
    } else if (ns % 1'000 == 0) {
      out += fmt::format(".{:06}", ns / 1'000);
    } else {
      out += fmt::format(".{:09}", ns);
    }
  }
  out += zone;
  return out;
}

std::string format_rfc3339(Timestamp t) { return format_utc(t, "+00:00"); }

namespace {

// Reads `n` digits at `pos`, advancing it; nothing when one is not a digit.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t n) {
  if (pos + n > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += n;
  return value;
}

// Steps over one character that is `a` or `b`; a NUL `b` means there is no second choice. On a
// mismatch `pos` stays put.
bool expect(std::string_view text, std::size_t& pos, char a, char b = '\0') {
  if (pos >= text.size() || (text[pos] != a && (b == '\0' || text[pos] != b))) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  auto day = digits(text, pos, 2);
  if (!day || !expect(text, pos, 'T', 't')) return std::nullopt;
  auto hour = digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  auto minute = digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  auto second = digits(text, pos, 2);
  if (!second) return std::nullopt;

  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    // The first digit is worth 100,000,000 ns, so ".25" adds 200,000,000 and 50,000,000. After
    // nine digits the scale is 0, and further digits are read but add nothing.
    std::int64_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      nanos += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }

  int offset_minutes = 0;
  // The body is empty because expect has already moved past the letter and the offset stays 0.
  if (expect(text, pos, 'Z', 'z')) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    auto oh = digits(text, pos, 2);
    if (!oh || !expect(text, pos, ':')) return std::nullopt;
    auto om = digits(text, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset_minutes = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  year_month_day ymd{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                     std::chrono::day(static_cast<unsigned>(*day))};
  // ok() refuses dates such as 30 February. A leap second written as 60 is refused too.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  // Nanoseconds since 1970 in 64 bits reach from 1677 to 2262.
  if (*year < 1678 || *year > 2261) return std::nullopt;
  // Local time is UTC plus the offset, so the offset is subtracted: 10:00:00+02:00 becomes
  // 08:00:00 UTC.
  return Timestamp(sys_days(ymd)) + hours(*hour) + minutes(*minute) + seconds(*second) + nanoseconds(nanos) -
         minutes(offset_minutes);
}

}  // namespace orv::time
