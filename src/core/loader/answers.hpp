#pragma once
// Reading a loader service's answer into a record.

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/http/error.hpp"

#include <string>
#include <string_view>

namespace orv::core::loader::detail {

inline constexpr std::string_view kLog = "orvik_core::loader";

// parse(body); a body of the wrong shape fails as the HTTP client's decode error
// ("HTTP error: error decoding response body"), and the reader's text, with its line and
// column, goes to the log only.
template <class Parse>
auto decode_answer(std::string_view body, Parse parse, std::string_view what) -> decltype(parse(body)) {
  try {
    return parse(body);
  } catch (const Error& e) {
    log::warn(kLog, "{}: {}", what, e.what());
    throw Error(std::string("HTTP error: ") + http::HttpError::decode().what());
  }
}

}  // namespace orv::core::loader::detail
