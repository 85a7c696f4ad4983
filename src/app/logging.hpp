#pragma once
// The log subscriber of the running program: filtered events as text lines, one per
// event, "2026-01-02T03:04:05.678901Z  INFO orvik_core::download: message".

#include "app/log_filter.hpp"
#include "base/log.hpp"

#include <cstdio>
#include <memory>

namespace orv::app {

// A subscriber writing to `out` (with colour escapes around the level when `colour`).
// Throws orv::Error when the writer cannot be set up.
std::shared_ptr<log::Subscriber> make_text_subscriber(LogFilter filter, std::FILE* out, bool colour);

// Installs the process-wide subscriber on standard output: the filter from ORVIK_LOG or
// the default, colour unless NO_COLOR is set to a non-empty value. Throws orv::Error.
void install_logging();

}  // namespace orv::app
