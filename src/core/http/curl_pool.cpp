#include "core/http/curl_pool.hpp"

#include "core/http/error.hpp"

namespace orv::core::http::detail {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Share::Share() {
  global_init();
  share_ = curl_share_init();
  if (share_ == nullptr) throw HttpError::builder();
  const bool ok = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Share::lock) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Share::unlock) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(share_);
    throw HttpError::builder();
  }
}

Share::~Share() { curl_share_cleanup(share_); }

void Share::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<Share*>(self)->locks_.at(static_cast<std::size_t>(data)).lock();
}

void Share::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<Share*>(self)->locks_.at(static_cast<std::size_t>(data)).unlock();
}

PooledHandle HandlePool::take() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      PooledHandle h = std::move(idle_.back());
      idle_.pop_back();
      return h;
    }
  }
  EasyHandle h(curl_easy_init());
  if (!h) throw HttpError::builder();
  curl_easy_setopt(h.get(), CURLOPT_SHARE, share_);
  return {std::move(h), false};
}

void HandlePool::give_back(PooledHandle handle, bool keep_options) {
  if (keep_options) {
    curl_easy_setopt(handle.handle.get(), CURLOPT_HTTPHEADER, nullptr);  // the list went with the request
  } else {
    // Reset keeps the handle's live connections and its share.
    curl_easy_reset(handle.handle.get());
    curl_easy_setopt(handle.handle.get(), CURLOPT_SHARE, share_);
    handle.configured = false;
  }
  std::lock_guard lock(mu_);
  if (idle_.size() < max_idle_) idle_.push_back(std::move(handle));
}

}  // namespace orv::core::http::detail
