#include "support/log_capture.hpp"

namespace orv::test {

class LogCapture::Sink : public log::Subscriber {
 public:
  bool enabled(log::Level, std::string_view) const override { return true; }
  void write(const log::Record& r) override {
    std::lock_guard lock(mu);
    records.push_back(r);
  }
  mutable std::mutex mu;
  std::vector<log::Record> records;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { previous_ = log::set_subscriber(sink_); }

LogCapture::~LogCapture() { log::set_subscriber(previous_); }

std::vector<log::Record> LogCapture::records() const {
  std::lock_guard lock(sink_->mu);
  return sink_->records;
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  for (const auto& r : records())
    out.push_back(std::string(log::level_name(r.level)) + " " + r.target + ": " + r.message);
  return out;
}

std::string LogCapture::all_text() const {
  std::string out;
  for (const auto& l : lines()) out += l + "\n";
  return out;
}

bool LogCapture::contains(std::string_view needle) const { return all_text().find(needle) != std::string::npos; }

}  // namespace orv::test
