#pragma once
// libcurl plumbing behind HttpClient: owning handles, the share of name lookups and
// TLS sessions, and the pool of reusable easy handles. Not for use outside http.

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace orv::core::http::detail {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Name lookups and TLS sessions shared by every handle of one client. Connections are
// not shared: each easy handle keeps its own.
class Share {
 public:
  Share();  // throws HttpError (builder) when libcurl cannot set it up
  ~Share();
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// An easy handle and whether it still holds the options the client sets on every
// handle once (user agent, time-outs, callbacks): a handle is reset only after a
// request that set more than those and the per-request options a plain GET sets again.
struct PooledHandle {
  EasyHandle handle;
  bool configured = false;
};

// Idle easy handles, newest last, so a busy thread keeps finding the handle (and the
// live connection) it used a moment ago.
class HandlePool {
 public:
  HandlePool(CURLSH* share, std::size_t max_idle) : share_(share), max_idle_(max_idle) {}

  PooledHandle take();  // an idle handle or a new one (not configured)
  // Kept as it is when `keep_options`, else reset first (its connections and the share
  // stay); freed when the pool is full.
  void give_back(PooledHandle handle, bool keep_options);

 private:
  CURLSH* share_;
  std::size_t max_idle_;
  std::mutex mu_;
  std::vector<PooledHandle> idle_;
};

}  // namespace orv::core::http::detail
