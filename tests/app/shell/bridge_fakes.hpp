#pragma once
// Stand-ins for the web view's side of the bridge: a link that records what reaches the
// page (and takes it at once, or holds it), answer slots that record their answer, and a
// desktop that does nothing.

#include "app/shell/bridge.hpp"
#include "app/shell/plugins.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orv::app::shell::testing {

class FakeLink final : public PageLink {
 public:
  bool own_page = true;
  bool take = true;  // false: a busy page, which takes no batch until take_held()
  std::vector<std::pair<std::string, std::string>> batches;  // (page, batch)
  std::vector<std::string> events;                            // every delivery, in order, as JSON text
  std::vector<std::function<void()>> held;                    // batches handed over, not yet taken
  std::atomic<int> wakes{0};

  bool shows_own_page() const override { return own_page; }
  void deliver(const std::string& page, const std::string& batch, std::function<void()> taken) override {
    batches.emplace_back(page, batch);
    for (const auto& item : nlohmann::json::parse(batch)) events.push_back(item.dump());
    if (take) {
      taken();
    } else {
      held.push_back(std::move(taken));
    }
  }
  void wake() override { ++wakes; }

  void take_held() {
    auto batches = std::move(held);
    held.clear();
    for (auto& taken : batches) taken();
  }

  std::vector<nlohmann::json> deliveries() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events) out.push_back(nlohmann::json::parse(e));
    return out;
  }
};

// What one answer slot received.
struct SlotRecord {
  std::mutex mu;
  std::vector<std::string> sent;
  bool destroyed = false;
  std::optional<std::string> answer() {
    std::lock_guard lock(mu);
    return sent.empty() ? std::nullopt : std::optional(sent.front());
  }
};

class FakeSlot final : public ReplySlot {
 public:
  explicit FakeSlot(std::shared_ptr<SlotRecord> record) : record_(std::move(record)) {}
  ~FakeSlot() override {
    std::lock_guard lock(record_->mu);
    record_->destroyed = true;
  }
  void send(std::string text) override {
    std::lock_guard lock(record_->mu);
    record_->sent.push_back(std::move(text));
  }

 private:
  std::shared_ptr<SlotRecord> record_;
};

inline std::pair<std::unique_ptr<ReplySlot>, std::shared_ptr<SlotRecord>> make_slot() {
  auto record = std::make_shared<SlotRecord>();
  return {std::make_unique<FakeSlot>(record), record};
}

// A desktop that only counts how often the window was shown.
class NoDesktop final : public Desktop {
 public:
  int shown = 0;
  void show_window() override { ++shown; }
  void minimize_window() override {}
  void toggle_maximize_window() override {}
  void close_window() override {}
  void start_dragging() override {}
  void choose_files(FileDialogRequest, std::function<void(std::vector<std::string>)>) override {}
  void show_message(MessageRequest, std::function<void(bool)>) override {}
  void open_uri(std::string, std::function<void(std::optional<std::string>)>) override {}
  void exit(int) override {}
  void restart() override {}
};

}  // namespace orv::app::shell::testing
