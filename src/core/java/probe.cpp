/*
 * Runs java programs with "-version" and turns the text they print into records.
 * probe_java_runtimes checks and starts the programs in a first loop and collects their output in
 * a second; parse_java_version_output finds the version line and has java_major_of and vendor_of
 * interpret it. A problem with one program ends up in its own result's failure text, so the others
 * still get their answers.
 */
#include "core/java/probe.hpp"

#include "base/error.hpp"
#include "platform/process.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

namespace orv::core::java {

namespace {

namespace stdfs = std::filesystem;

// Names that builds put in their "-version" output, and the vendor each stands for.
// The first one found wins, so builds of one vendor based on another's come first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kVendors{{
    {"Temurin", "Eclipse Adoptium"},
    {"AdoptOpenJDK", "AdoptOpenJDK"},
    {"Zulu", "Azul Zulu"},
    {"Corretto", "Amazon Corretto"},
    {"Microsoft", "Microsoft"},
    {"GraalVM", "GraalVM"},
    {"Semeru", "IBM Semeru"},
    {"JetBrains", "JetBrains"},
    {"BellSoft", "BellSoft Liberica"},
    {"Liberica", "BellSoft Liberica"},
    {"SapMachine", "SAP"},
    {"Red_Hat", "Red Hat"},
    {"Debian", "Debian"},
    {"Ubuntu", "Ubuntu"},
    {"Java(TM)", "Oracle"},
}};

// Searches the whole output for the marks, not only the version line, because a build's name often
// stands on a later line. The checks after the table are fallbacks: output with both Temurin and
// OpenJDK in it yields Eclipse Adoptium, and OpenJDK is answered only if no mark matched.
std::string_view vendor_of(std::string_view text, std::string_view version_line) {
  for (const auto& [mark, vendor] : kVendors)
    if (text.find(mark) != std::string_view::npos) return vendor;
  if (version_line.starts_with("java version")) return "Oracle";
  if (text.find("OpenJDK") != std::string_view::npos || version_line.starts_with("openjdk")) return "OpenJDK";
  return "Unknown";
}

std::string describe(const platform::ExitStatus& s) {
  if (s.code) return fmt::format("exit code {}", *s.code);
  if (s.signal) return fmt::format("signal {}", *s.signal);
  return "an unknown status";
}

}  // namespace

std::string_view java_program_name(const platform::OsInfo& os) { return os.name == "windows" ? "java.exe" : "java"; }

std::optional<std::uint32_t> java_major_of(std::string_view version) {
  auto number_at = [&](std::size_t pos) -> std::optional<std::uint32_t> {
    std::uint32_t n = 0;
    // from_chars stops at the first character that is not a digit, so 17.0.9 gives 17, and
    // 1.8.0_312 read from offset 2 gives 8. A bare "1." leaves an empty range, and a number too
    // large for 32 bits is an error; both give nothing.
    auto [end, ec] = std::from_chars(version.data() + pos, version.data() + version.size(), n);
    if (ec != std::errc() || end == version.data() + pos) return std::nullopt;
    return n;
  };
  // The old scheme: 1.<major>.0_<update>.
  if (version.starts_with("1.")) return number_at(2);
  return number_at(0);
}

std::optional<JavaVersionInfo> parse_java_version_output(std::string_view text) {
  static constexpr std::string_view kMark = " version \"";
  std::size_t start = 0;
  // The <= lets empty text, or text ending in a newline, go through one last empty line; substr
  // accepts a start equal to the size.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t mark = line.find(kMark);
    if (mark != std::string_view::npos) {
      std::string_view rest = line.substr(mark + kMark.size());
      std::size_t quote = rest.find('"');
      // A line with no closing quote is passed over, but a quoted version without a leading number
      // ends the search with nothing.
      if (quote != std::string_view::npos) {
        auto major = java_major_of(rest.substr(0, quote));
        if (!major) return std::nullopt;
        JavaVersionInfo info;
        info.major = *major;
        info.vendor = std::string(vendor_of(text, line));
        info.arch = text.find("64-Bit") != std::string_view::npos ? "x64" : "x86";
        return info;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

void check_java_executable(const stdfs::path& path) {
  if (!path.is_absolute()) throw Error("Java path must be an absolute path: " + path.string());
  std::error_code ec;
  const auto status = stdfs::status(path, ec);
  if (ec || !stdfs::exists(status)) throw Error("Java executable not found: " + path.string());
  if (!stdfs::is_regular_file(status) || ::access(path.c_str(), X_OK) != 0)
    throw Error("Java path is not an executable file: " + path.string());
}

std::vector<ProbeResult> probe_java_runtimes(const std::vector<stdfs::path>& programs,
                                             std::chrono::milliseconds timeout) {
  // One deadline for the whole batch, fixed before the first start: with 10 seconds and three hung
  // programs the wait is about 10 seconds, not 30.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<ProbeResult> results(programs.size());
  std::vector<std::optional<platform::ChildProcess>> children(programs.size());
  // All start before any is read, so the probes take as long as the slowest one.
  for (std::size_t i = 0; i < programs.size(); ++i) {
    try {
      check_java_executable(programs[i]);
      platform::ProcessOptions options;
      options.program = programs[i];
      options.args = {"-version"};
      children[i].emplace(platform::ChildProcess::spawn(options));
    } catch (const std::exception& e) {
      results[i].failure = e.what();
    }
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    // Empty where the check or the start failed; the reason was stored in the first loop.
    if (!children[i]) continue;
    const std::string shown = programs[i].string();
    try {
      platform::CapturedOutput out = platform::capture_output(*children[i], deadline);
      if (out.timed_out) {
        results[i].failure = fmt::format("{} -version gave no answer within {} ms", shown, timeout.count());
      } else if (!out.status.success()) {
        // The exit status is judged before the text, so a program that prints a version and then
        // fails is still left out.
        results[i].failure = fmt::format("{} -version ended with {}", shown, describe(out.status));
      } else if (auto info = parse_java_version_output(out.err); info) {
        results[i].install = records::JavaInstall{shown, info->major, std::move(info->vendor), std::move(info->arch)};
      } else if (auto from_out = parse_java_version_output(out.out); from_out) {
        // Some builds print it on standard output.
        results[i].install =
            records::JavaInstall{shown, from_out->major, std::move(from_out->vendor), std::move(from_out->arch)};
      } else {
        results[i].failure = fmt::format("{} -version printed no version", shown);
      }
    } catch (const std::exception& e) {
      results[i].failure = shown + ": " + e.what();
    }
  }
  return results;
}

}  // namespace orv::core::java
