#pragma once
// Points in time as the database and the front-end write them: UTC, to the nanosecond.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orv::time {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// 2025-06-01T10:00:00 followed by `zone` ("Z", "+00:00"), with .mmm, .uuuuuu or
// .nnnnnnnnn before it when the second has a fraction (the shortest that holds it).
std::string format_utc(Timestamp t, std::string_view zone);

// The form the database stores: format_utc(t, "+00:00").
std::string format_rfc3339(Timestamp t);

// An RFC 3339 date-time: YYYY-MM-DDTHH:MM:SS, an optional fraction of any length (read
// to the nanosecond), then Z or an offset +HH:MM / -HH:MM. 'T' and 'Z' may be lower
// case. Anything else, a date or time that does not exist, or a year outside 1678 to
// 2261 (beyond what the nanosecond count holds) gives nothing.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

}  // namespace orv::time
