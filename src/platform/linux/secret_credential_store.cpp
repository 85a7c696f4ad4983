// The credential store on Linux: the Secret Service through libsecret.
//
// Nothing here may ever start the system prompter: a lookup of a locked item would
// show an unlock dialog, so reads search without the unlock flag, and a store first
// checks that the default collection exists and is unlocked. Every call runs under a
// cancellable that a timer fires, so a missing or stuck service cannot hang start-up.

#include "base/error.hpp"
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace orv::platform {

namespace {

// Covers one whole read or store, connecting included, not each libsecret call within it.
constexpr auto kCallLimit = std::chrono::seconds(5);

// The static object keeps the returned pointer valid between calls. An attribute with a null name
// ends the list, and the two names must match the keys that attributes() inserts.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "org.orvikan.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Gives back one GObject reference, so a GPtr may only take a pointer whose reference belongs to
// the caller.
template <typename T>
struct Unref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref<T>>;

// A cancellable that fires when the time is up; the timer stops with the object.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    // Started in the constructor's body, when the mutex, the condition and the flag already exist.
    // The thread keeps `this`, so the object must not move.
    timer_ = std::thread([this, limit] {
      std::unique_lock lock(mu_);
      // wait_for gives false only if the time ran out with done_ still unset; a spurious wake-up
      // does not cancel anything.
      if (!cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_.get());
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mu_);
      // Set under the mutex so the timer cannot miss it between testing the flag and going to
      // sleep. The join then makes sure the thread is gone before the members it uses are
      // destroyed.
      done_ = true;
    }
    cv_.notify_all();
    timer_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  GCancellable* get() const { return cancellable_.get(); }

 private:
  GPtr<GCancellable> cancellable_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread timer_;
};

// Takes over `err`: the message is copied into the text before the error is freed. A null `err`
// gives the step alone.
[[noreturn]] void fail(const char* step, GError* err) {
  std::string text = std::string("credential store: ") + step;
  if (err) {
    text += std::string(": ") + err->message;
    g_error_free(err);
  }
  throw Error(text);
}

// The table owns copies of its keys and values and frees them through g_free; the caller drops the
// table with g_hash_table_unref. g_strndup takes the length because a string_view need not end in
// a null byte.
GHashTable* attributes(std::string_view service, std::string_view user) {
  GHashTable* attrs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attrs, g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(attrs, g_strdup("user"), g_strndup(user.data(), user.size()));
  return attrs;
}

GPtr<SecretService> connect(GCancellable* cancellable) {
  GError* err = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &err);
  if (!service) fail("no secret service", err);
  return GPtr<SecretService>(service);
}

class SecretServiceStore final : public CredentialStore {
 public:
  // Gives nothing if no match is unlocked and readable as text; a failed connection or search
  // throws instead, so callers can tell the two apart.
  std::optional<std::string> read(std::string_view service_name, std::string_view user) override {
    Deadline deadline(kCallLimit);
    auto service = connect(deadline.get());
    GHashTable* attrs = attributes(service_name, user);
    GError* err = nullptr;
    GList* items = secret_service_search_sync(service.get(), schema(), attrs, SECRET_SEARCH_LOAD_SECRETS,
                                              deadline.get(), &err);
    // Released before the error check, since fail() throws and would leave the table behind.
    g_hash_table_unref(attrs);
    if (err) fail("search failed", err);
    std::optional<std::string> found;
    for (GList* l = items; l && !found; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) continue;
      SecretValue* value = secret_item_get_secret(item);
      if (!value) continue;
      // The text belongs to `value`, so it is copied before the unref below. A value that is not
      // plain text gives null and the search goes on.
      if (const gchar* text = secret_value_get_text(value)) found = std::string(text);
      secret_value_unref(value);
    }
    // Frees the list and its reference to each item, including those after the one that was found.
    g_list_free_full(items, g_object_unref);
    return found;
  }

  void store(std::string_view service_name, std::string_view user, std::string_view secret) override {
    Deadline deadline(kCallLimit);
    auto service = connect(deadline.get());
    GError* err = nullptr;
    GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &err));
    if (err) fail("no default collection", err);
    // The lookup can also give null without an error, when no collection carries the default
    // alias.
    if (!collection) fail("no default collection", nullptr);
    if (secret_collection_get_locked(collection.get())) fail("the default collection is locked", nullptr);

    GHashTable* attrs = attributes(service_name, user);
    // The length is passed, so the secret need not end in a null byte. The "text/plain" type is
    // what lets read() get it back through secret_value_get_text.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    std::string label = std::string(service_name) + " " + std::string(user);
    // With the replace flag, an item with the same attributes is overwritten, so storing again for
    // the same service and user does not add a second item.
    GPtr<SecretItem> item(secret_item_create_sync(collection.get(), schema(), attrs, label.c_str(), value,
                                                  SECRET_ITEM_CREATE_REPLACE, deadline.get(), &err));
    secret_value_unref(value);
    g_hash_table_unref(attrs);
    // Checked only after the value and the table are released, because fail() throws.
    if (!item) fail("could not store the secret", err);
  }
};

}  // namespace

// The store keeps no state between calls; each read or store makes its own connection.
std::shared_ptr<CredentialStore> system_credential_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace orv::platform
