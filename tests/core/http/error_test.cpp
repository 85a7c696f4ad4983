/*
 * Pins down the exact texts and parsing rules of the HTTP value types without opening a
 * connection. Errors are built through HttpError's factories or raised by Response, and both
 * routes must shorten the address in the message the same way. Header, query and path helpers are
 * checked as plain input and output pairs, so a change in escaping or wording shows up here first.
 */
#include "core/http/error.hpp"

#include <gtest/gtest.h>

#include "core/http/headers.hpp"
#include "core/http/request.hpp"
#include "core/http/response.hpp"

namespace orv::core::http {
namespace {

TEST(HttpDisplayUrl, DropsQueryFragmentAndCredentials) {
  // An "@" marks credentials only before the first slash of the path, so "/a@b/c" stays whole.
  // Text that is no URL still loses everything from the "?" on.
  const std::pair<const char*, const char*> cases[] = {
      {"https://host/path?sig=secret&x=1", "https://host/path"},
      {"https://host/path#frag", "https://host/path"},
      {"https://user:pw@host:8080/a?b", "https://host:8080/a"},
      {"https://host", "https://host"},
      {"http://127.0.0.1:9/a@b/c", "http://127.0.0.1:9/a@b/c"},
      {"not a url?q", "not a url"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(display_url(in), want) << in;
  // An address that carries no secret keeps its query; never the credentials.
  EXPECT_EQ(display_url("https://user:pw@host/s?query=a+b&facets=%5B%5D", UrlShown::whole),
            "https://host/s?query=a+b&facets=%5B%5D");
  // The display mode passes through the factory into the message; without it the query would be
  // cut.
  EXPECT_EQ(HttpError::status_error(404, "https://host/s?q=1", UrlShown::whole).what(),
            std::string("HTTP status client error (404 Not Found) for url (https://host/s?q=1)"));
}

TEST(HttpErrorTexts, AreWordedOnce) {
  const std::string url = "https://api.example/v2/project/x?token=abc";
  struct Case {
    HttpError e;
    ErrorKind kind;
    const char* text;
  };
  // The token in the address must not appear in any expected text. A 4xx status reads as a client
  // error and a 5xx as a server error; 499 has no standard reason phrase, so the number stands
  // alone in the brackets.
  const Case cases[] = {
      {HttpError::builder(), ErrorKind::builder, "builder error"},
      {HttpError::send(url), ErrorKind::send, "error sending request for url (https://api.example/v2/project/x)"},
      {HttpError::connect_timeout(url), ErrorKind::timeout,
       "error sending request for url (https://api.example/v2/project/x): operation timed out"},
      {HttpError::body_timeout(url), ErrorKind::timeout,
       "error reading response body for url (https://api.example/v2/project/x): operation timed out"},
      {HttpError::redirect(url), ErrorKind::redirect, "error following redirect for url (https://api.example/v2/project/x)"},
      {HttpError::status_error(404, url), ErrorKind::status,
       "HTTP status client error (404 Not Found) for url (https://api.example/v2/project/x)"},
      {HttpError::status_error(503, url), ErrorKind::status,
       "HTTP status server error (503 Service Unavailable) for url (https://api.example/v2/project/x)"},
      {HttpError::status_error(499, url), ErrorKind::status,
       "HTTP status client error (499) for url (https://api.example/v2/project/x)"},
      {HttpError::decode(), ErrorKind::decode, "error decoding response body"},
      {HttpError::body(url), ErrorKind::body, "error reading response body for url (https://api.example/v2/project/x)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.what(), std::string(c.text));
    EXPECT_EQ(c.e.kind(), c.kind) << c.text;
  }
  EXPECT_EQ(HttpError::status_error(404, url).status(), 404);
  // An error raised without a response has an empty status rather than 0.
  EXPECT_FALSE(HttpError::send(url).status().has_value());
}

TEST(HttpHeaders, NamesAreCaseInsensitive) {
  Headers h{{"Content-Type", "text/plain"}, {"Set-Cookie", "a"}};
  // Adding under another spelling joins the existing name and keeps insertion order, whereas set
  // below replaces both values with one.
  h.add("set-cookie", "b");
  EXPECT_EQ(h.get("content-type"), "text/plain");
  EXPECT_EQ(h.get_all("SET-COOKIE"), (std::vector<std::string>{"a", "b"}));
  h.set("SET-cookie", "c");
  EXPECT_EQ(h.get_all("set-cookie"), (std::vector<std::string>{"c"}));
  EXPECT_FALSE(h.get("missing"));
}

TEST(HttpHeaders, ContentRangeForms) {
  struct Case {
    const char* value;
    bool ok;
    std::optional<std::uint64_t> first, last, total;
  };
  const Case cases[] = {
      {"bytes 0-99/100", true, 0, 99, 100},
      {"bytes 10-19/*", true, 10, 19, std::nullopt},
      {"bytes */100", true, std::nullopt, std::nullopt, 100},
      {"bytes */*", false, {}, {}, {}},
      {"bytes 5-4/100", false, {}, {}, {}},
      {"bytes 0-100/100", false, {}, {}, {}},
      {"items 0-1/2", false, {}, {}, {}},
      {"bytes 0-x/2", false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto r = parse_content_range(c.value);
    // This stops the test on a mismatch, so the dereferences below run only on a parsed value.
    ASSERT_EQ(r.has_value(), c.ok) << c.value;
    if (!r) continue;
    EXPECT_EQ(r->first, c.first) << c.value;
    EXPECT_EQ(r->last, c.last) << c.value;
    EXPECT_EQ(r->total, c.total) << c.value;
  }
}

TEST(HttpRequest, FormEncodingAndQuery) {
  // Form encoding turns a space into "+" and leaves "*-._" alone, but escapes "~" as %7E.
  EXPECT_EQ(form_encode({{"q", "fabric api"}, {"facets", "[[\"a:b\"]]"}, {"x", "*-._~"}}),
            "q=fabric+api&facets=%5B%5B%22a%3Ab%22%5D%5D&x=*-._%7E");
  // Escapes work on UTF-8 bytes: "ä" is C3 A4, hence two of them. The next cases join with "&"
  // when a query exists, insert before a fragment, and add no "?" for an empty list.
  EXPECT_EQ(with_query("https://h/p", {{"a", "1"}, {"b", "ä"}}), "https://h/p?a=1&b=%C3%A4");
  EXPECT_EQ(with_query("https://h/p?x=1", {{"a", "1"}}), "https://h/p?x=1&a=1");
  EXPECT_EQ(with_query("https://h/p#top", {{"a", "1"}}), "https://h/p?a=1#top");
  EXPECT_EQ(with_query("https://h/p", {}), "https://h/p");
  EXPECT_EQ(Request::get("u").range_from(1234).headers.get("range"), "bytes=1234-");
}

TEST(HttpRequest, PathSegmentStaysOneSegment) {
  // Unlike form encoding, a space becomes %20 here, and "+" is escaped as %2B. Dots are escaped
  // only when the whole text is "." or "..", since those would mean a step in the path; "../x" is
  // already held together by its escaped slash.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.20.1", "1.20.1"}, {"0.15.11+build.7", "0.15.11%2Bbuild.7"}, {"../x", "..%2Fx"}, {"a/b", "a%2Fb"},
      {"a\\b", "a%5Cb"},     {"?q", "%3Fq"},   {"#f", "%23f"},     {"..", "%2E%2E"},
      {".", "%2E"},          {"...", "..."},   {"", ""},           {"ä b", "%C3%A4%20b"},
  };
  for (const auto& [text, segment] : cases) EXPECT_EQ(path_segment(text), segment) << text;
}

TEST(HttpResponse, StatusAndJsonChecks) {
  Response ok;
  ok.status = 200;
  ok.body = R"({"a":1})";
  EXPECT_EQ(ok.error_for_status().json()["a"], 1);

  Response html = ok;
  html.body = "<html>";
  // Catching by hand allows both text and kind to be checked; FAIL covers the case where nothing
  // is thrown.
  try {
    (void)html.json();
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "error decoding response body");
    EXPECT_EQ(e.kind(), ErrorKind::decode);
  }
  // The body is valid JSON, but at() throws the JSON library's own exception for the absent key,
  // which decode_json must turn into an HttpError.
  EXPECT_THROW((void)decode_json(ok, [](const nlohmann::json& j) { return j.at("missing").get<int>(); }), HttpError);

  Response gone = ok;
  gone.status = 410;
  gone.url = "https://h/x?k=v";
  try {
    gone.error_for_status();
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "HTTP status client error (410 Gone) for url (https://h/x)");
    EXPECT_EQ(e.status(), 410);
  }
}

}  // namespace
}  // namespace orv::core::http
