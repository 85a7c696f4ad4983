/*
 * Runs each HTTP request on a pooled libcurl handle, blocking the calling thread until the
 * transfer ends. stream() checks the address, leases a handle, sets its options and performs the
 * transfer, during which libcurl calls back into a Transfer on the stack; that passes the final
 * answer's head, then its body chunks, to the caller's handler. send() is a handler on top of
 * stream() that collects the body up to a limit. Handler exceptions are held in the Transfer while
 * libcurl's C code unwinds, then thrown again by stream(); other libcurl failures become
 * HttpErrors through error_for().
 */
#include "core/http/client.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <exception>
#include <string>

#include "base/log.hpp"
#include "base/text.hpp"
#include "core/http/curl_pool.hpp"
#include "core/http/error.hpp"

namespace orv::core::http {

namespace {

constexpr std::string_view kLog = "orvik_core::http";
constexpr const char* kProtocols = "http,https";
constexpr const char* kHttpsOnly = "https";

// Adds the certificates of the settings' extra CA file to a new connection's trust store.
CURLcode trust_extra_ca(CURL*, void* ssl_ctx, void* file) {
  // The store belongs to the SSL_CTX, so nothing is freed here. The file adds to the trust already
  // set up; if it can't be loaded, the connection fails.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  const auto* path = static_cast<const std::string*>(file);
  return X509_STORE_load_file(store, path->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

bool plain_http_url(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  const bool https = starts("https://");
  if (!https && !starts("http://")) return false;
  // The cast to unsigned keeps bytes above 127 from counting as negative and so as control
  // characters.
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) return false;
  // A plain host name or IPv4 address and an optional port of at most 5 digits; anything
  // else (user info, IPv6, odd ports) takes the full parse.
  std::string_view rest = url.substr(https ? 8 : 7);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon + 1);
  auto host_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (host.empty() || !std::all_of(host.begin(), host.end(), host_char)) return false;
  // The tests run in this order so that std::stoul sees only 1 to 5 digits and can't throw:
  // "h:70000" fails on the range, "h:" on the empty port.
  if (colon != std::string_view::npos &&
      (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), digit) ||
       std::stoul(std::string(port)) > 65535))
    return false;
  return true;
}

// Checks the address before anything is sent: it must parse and be http or https. An
// ordinary http(s) address skips the full parse here (it costs as much as a small
// transfer); libcurl still parses it before connecting and a fault there is the same
// builder error.
void check_url(const std::string& url) {
  if (plain_http_url(url)) return;
  CURLU* u = curl_url();
  if (u == nullptr) throw HttpError::builder();
  char* scheme = nullptr;
  const bool parsed = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
  const std::string s = scheme != nullptr ? scheme : "";
  curl_free(scheme);
  curl_url_cleanup(u);
  if (!parsed || (s != "http" && s != "https")) throw HttpError::builder();
}

// The state of one transfer, reached from libcurl's callbacks.
class Transfer {
 public:
  // The stall clock starts here, so time spent connecting counts towards it. The handler is held
  // by reference and must outlive the transfer.
  Transfer(CURL* easy, const StreamHandler& handler, const ClientSettings& settings)
      : easy_(easy), handler_(handler), stall_timeout_(settings.stall_timeout),
        stall_min_bytes_(settings.stall_min_bytes), mark_(std::chrono::steady_clock::now()) {}

  // libcurl takes a return other than the byte count as an error and ends the transfer; that is
  // how a false from on_header_line() stops it. The data has no closing NUL, hence the explicit
  // length.
  static size_t header_cb(char* data, size_t size, size_t n, void* self) {
    return static_cast<Transfer*>(self)->on_header_line(std::string_view(data, size * n)) ? size * n : 0;
  }
  static size_t write_cb(char* data, size_t size, size_t n, void* self) {
    return static_cast<Transfer*>(self)->on_body(std::string_view(data, size * n)) ? size * n : 0;
  }
  // Bytes in both directions are added up, so a long upload with no answer yet doesn't count as
  // stalled. A nonzero return aborts the transfer.
  static int progress_cb(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    return static_cast<Transfer*>(self)->on_progress(down + up) ? 0 : 1;
  }

  // After a successful transfer: an answer without a body still gets its head delivered.
  void finish() {
    // Reached with a head that on_header_line() held back as informational or redirecting when no
    // other answer followed it.
    if (!delivered_ && result_.head.status != 0) deliver_head();
  }

  bool head_final() const { return final_; }
  bool stalled() const { return stalled_; }
  bool stopped() const { return result_.stopped; }
  void rethrow_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }
  StreamResult take_result() { return std::move(result_); }

 private:
  bool on_header_line(std::string_view line) {
    ResponseHead& head = result_.head;
    if (line.starts_with("HTTP/")) {  // a new answer: a redirect or 1xx came before
      head = ResponseHead{};
      head.headers.reserve(12);  // one allocation for the usual few fields
      final_ = false;
      const auto sp = line.find(' ');
      if (sp != std::string_view::npos) {
        std::string_view rest = line.substr(sp + 1);
        // For "HTTP/1.1 404 Not Found" the rest is "404 Not Found": three characters give the
        // status 404, and what follows, trimmed, the reason. A line without a reason leaves it
        // empty.
        std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(3, rest.size()), head.status);
        head.reason = std::string(orv::text::trim(rest.size() > 3 ? rest.substr(3) : std::string_view{}));
      }
      return true;
    }
    if (orv::text::trim(line).empty()) {  // end of this answer's head (or of trailers after the body)
      if (delivered_) return true;
      const bool informational = head.status < 200;
      // A 302 with a Location is held back, since libcurl goes on to the next answer; a 302
      // without one is final and is delivered.
      const bool followed = head.status >= 300 && head.status < 400 && head.headers.contains("Location");
      if (!informational && !followed) {
        final_ = true;
        return deliver_head();
      }
      return true;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos)
      head.headers.add(std::string(orv::text::trim(line.substr(0, colon))), std::string(orv::text::trim(line.substr(colon + 1))));
    return true;
  }

  bool on_body(std::string_view chunk) {
    // libcurl keeps the bodies of followed redirects to itself, so a chunk arriving here belongs
    // to the final answer.
    if (!delivered_) {
      final_ = true;
      if (!deliver_head()) return false;
    }
    // Counted before the handler runs: a chunk at which it stops is included.
    result_.body_bytes += chunk.size();
    return call([&] { return !handler_.on_chunk || handler_.on_chunk(chunk); });
  }

  // The stall check: fewer than stall_min_bytes moved in the last stall_timeout.
  bool on_progress(curl_off_t moved) {
    const auto now = std::chrono::steady_clock::now();
    // The window restarts once enough has moved, not at every byte. With a minimum of 1000 and a
    // timeout of 30 s, 400 bytes by 10 s and 1100 by 20 s move the mark to 20 s; fewer than 1000
    // more by 50 s is a stall.
    if (moved - moved_at_mark_ >= stall_min_bytes_) {
      mark_ = now;
      moved_at_mark_ = moved;
    } else if (now - mark_ >= stall_timeout_) {
      stalled_ = true;
      return false;
    }
    return !handler_.on_tick || call([&] {
      handler_.on_tick();
      return true;
    });
  }

  bool deliver_head() {
    // Set before the handler runs, so that a handler that throws or declines isn't given the head
    // a second time.
    delivered_ = true;
    char* url = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) result_.head.url = url;
    return call([&] { return !handler_.on_head || handler_.on_head(result_.head); });
  }

  template <typename F>
  bool call(F&& f) {
    // Exceptions must not pass through libcurl's C frames, so they are kept for rethrow_failure().
    // A handler returning false sets `stopped` instead, which stream() treats as a normal end.
    try {
      if (f()) return true;
      result_.stopped = true;
    } catch (...) {
      failure_ = std::current_exception();
    }
    return false;
  }

  CURL* easy_;
  const StreamHandler& handler_;
  StreamResult result_;
  bool final_ = false;      // the head of the final answer is complete
  bool delivered_ = false;  // ... and was handed to on_head
  std::chrono::steady_clock::duration stall_timeout_;
  curl_off_t stall_min_bytes_;
  std::chrono::steady_clock::time_point mark_;
  curl_off_t moved_at_mark_ = 0;
  bool stalled_ = false;
  std::exception_ptr failure_;
};

// Prefers the address libcurl would have gone to next, then the last one it used, then the
// caller's. The strings belong to the handle and are copied on return.
std::string redirect_target(CURL* easy, const std::string& fallback) {
  char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &url) == CURLE_OK && url != nullptr) return url;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) return url;
  return fallback;
}

HttpError error_for(CURLcode rc, CURL* easy, const Transfer& t, const std::string& url, UrlShown shown) {
  // Above 0, a bad address or scheme came from a redirect and not from the request, which decides
  // between a redirect and a builder error.
  long redirects = 0;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  switch (rc) {
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::redirect(redirect_target(easy, url), shown);
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (redirects > 0) return HttpError::redirect(redirect_target(easy, url), shown);
      return HttpError::builder();
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return redirects > 0 ? HttpError::redirect(redirect_target(easy, url), shown) : HttpError::builder();
    case CURLE_ABORTED_BY_CALLBACK:
      // A stall also arrives as an abort by callback; it falls through to be reported as a
      // timeout, of the body once the final head is complete, of the connection before that.
      if (!t.stalled()) return t.head_final() ? HttpError::body(url, shown) : HttpError::send(url, shown);
      [[fallthrough]];
    case CURLE_OPERATION_TIMEDOUT:
      return t.head_final() ? HttpError::body_timeout(url, shown) : HttpError::connect_timeout(url, shown);
    default:
      return t.head_final() ? HttpError::body(url, shown) : HttpError::send(url, shown);
  }
}

}  // namespace

struct HttpClient::Shared {
  explicit Shared(ClientSettings s) : settings(std::move(s)), pool(share.get(), settings.max_idle_handles) {}

  // Comes first because the pool's constructor reads it, and because kept handles hold a pointer
  // to its extra_ca_file: it must outlive the pool.
  ClientSettings settings;
  detail::Share share;  // declared before the pool: idle handles go first
  detail::HandlePool pool;
};

HttpClient::HttpClient(ClientSettings settings) : shared_(std::make_shared<Shared>(std::move(settings))) {}

const ClientSettings& HttpClient::settings() const { return shared_->settings; }

Response HttpClient::send(const Request& request) const { return send(request, shared_->settings.max_body_bytes); }

Response HttpClient::send(const Request& request, std::uint64_t max_body) const {
  Response out;
  std::string final_url = request.url;
  StreamHandler collect;
  collect.on_head = [&](const ResponseHead& head) {
    // Refuses by the announced length before any body is read. The throw passes through
    // Transfer::call() and comes out of stream().
    if (head.content_length().value_or(0) > max_body) throw HttpError::too_large(head.url, request.url_shown);
    final_url = head.url;
    return true;
  };
  collect.on_chunk = [&](std::string_view chunk) {
    // Catches bodies with no announced length. With a limit of 100, chunks of 60 and 40 pass; one
    // more byte throws.
    if (out.body.size() + chunk.size() > max_body) throw HttpError::too_large(final_url, request.url_shown);
    out.body.append(chunk);
    return true;
  };
  StreamResult r = stream(request, collect);
  static_cast<ResponseHead&>(out) = std::move(r.head);
  return out;
}

StreamResult HttpClient::stream(const Request& request, const StreamHandler& handler) const {
  check_url(request.url);
  const ClientSettings& s = shared_->settings;

  // A plain GET leaves on its handle only options the next request sets again, so the
  // handle is kept as it is; anything else is reset when it is given back.
  const bool plain_get = request.method == Method::get && !request.body;
  struct Lease {
    detail::HandlePool& pool;
    detail::PooledHandle h;
    bool keep;
    // Gives the handle back on every way out, exceptions included. Being declared first, the lease
    // ends after the transfer and the header list.
    ~Lease() { pool.give_back(std::move(h), keep); }
  } lease{shared_->pool, shared_->pool.take(), plain_get};
  CURL* easy = lease.h.handle.get();

  Transfer transfer(easy, handler, s);

  // No list at all for a request without fields of its own and without a body.
  detail::Slist headers;
  auto append = [&](const std::string& line) {
    // On failure the old list is still owned and gets freed. On success the result usually is the
    // same list head, so it is released before the reset, which would otherwise free it.
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) throw HttpError::builder();
    headers.release();
    headers.reset(next);
  };
  for (const auto& [name, value] : request.headers.fields()) {
    // A line break would start another header field, and a colon in the name would move the point
    // where the value begins.
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      throw HttpError::builder();
    // libcurl reads "Name:" as an order to drop the field; "Name;" sends it with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!plain_get) append("Expect:");  // no 100-continue round trip before a body

  if (!lease.h.configured) {
    // The same for every request of this client.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, s.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, s.max_redirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.extra_ca_file.empty()) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &trust_extra_ca);
      // libcurl stores only the pointer, so it must refer to the client's settings and not to a
      // local copy.
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &s.extra_ca_file);
    }
    // Seconds here, milliseconds in the next line: count() drops the unit, so changing either
    // setting's duration type would change its meaning without an error.
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(s.idle_connection_age.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
    // Without this libcurl doesn't call progress_cb, and neither the stall check nor on_tick would
    // run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_cb);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's CONNECT answer is not the head
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::header_cb);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::write_cb);
    lease.h.configured = true;
  }
  // Everything a request may change, set on every one.
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Set even when null: a kept handle still holds the pointer to the last request's list, which
  // has been freed. The three data pointers below are renewed for the same reason.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  const char* protocols = request.https_only ? kHttpsOnly : kProtocols;
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects are held to the same list, so an https-only request fails when it is sent on to an
  // http address.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // 0 asks for libcurl's usual size. It is set all the same, as a kept handle may carry another
  // request's size; larger values are cut to libcurl's maximum.
  const std::size_t buffer = request.receive_buffer > 0 ? request.receive_buffer : CURL_MAX_WRITE_SIZE;
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(std::min<std::size_t>(buffer, CURL_MAX_READ_SIZE)));

  const std::string method(method_name(request.method));
  switch (request.method) {
    case Method::get: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
    case Method::head: curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); break;
    case Method::post: curl_easy_setopt(easy, CURLOPT_POST, 1L); break;
    default: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()); break;
  }
  if (request.body || request.method == Method::post) {
    // libcurl doesn't copy this data; it stays valid because the request outlives the blocking
    // call. A POST without a body needs the empty string, or libcurl would ask its read callback
    // for data.
    const char* data = request.body ? request.body->data() : "";
    const auto size = static_cast<curl_off_t>(request.body ? request.body->size() : 0);
    // The explicit size lets a body contain NUL bytes, which would otherwise end it.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
  }

  if (log::enabled(log::Level::trace, kLog)) log::trace(kLog, "{} {}", method, display_url(request.url));
  const CURLcode rc = curl_easy_perform(easy);
  // Comes before the look at rc: a handler that throws or stops also makes libcurl return an
  // error, which would hide the real cause.
  transfer.rethrow_failure();
  if (transfer.stopped()) return transfer.take_result();
  if (rc != CURLE_OK) {
    HttpError e = error_for(rc, easy, transfer, request.url, request.url_shown);
    log::debug(kLog, "{} ({})", e.what(), curl_easy_strerror(rc));
    throw e;
  }
  transfer.finish();
  // Needed again because finish() may have just called on_head for the first time.
  transfer.rethrow_failure();
  return transfer.take_result();
}

}  // namespace orv::core::http
