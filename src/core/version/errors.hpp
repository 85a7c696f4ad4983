#pragma once
// The error texts of the version code; each is an orv::Error whose text the player reads.

#include "base/error.hpp"

#include <string>

namespace orv::core::version {

inline Error version_not_found(const std::string& id) { return Error("Version not found: " + id); }
inline Error json_error(const std::string& reader_text) { return Error("JSON error: " + reader_text); }
inline Error download_failed(const std::string& text) { return Error("Download failed: " + text); }
// The natives step of an install.
inline Error natives_failed(const std::string& text) { return download_failed("natives: " + text); }

}  // namespace orv::core::version
