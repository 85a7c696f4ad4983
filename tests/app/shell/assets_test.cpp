/*
 * Checks how front-end files stored as brotli streams are looked up, decompressed and served, and
 * how the page gets its Content-Security-Policy. The first tests compress small files into a
 * hand-made table and ask for them through serve_asset and find_asset. Others call the helpers for
 * keys, percent decoding, content types and the policy element directly. The last two read the
 * table compiled into the test program and compare it with the front-end's output folder, so that
 * folder must still hold the files the program was built from.
 */
#include "app/shell/assets.hpp"
#include "app/shell/page_policy.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace orv::app::shell {
namespace {

std::vector<unsigned char> brotli(const std::string& bytes) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  // Goes in as the room in the buffer and comes back as the length of the stream. Without the
  // resize below, the unused rest would count as trailing bytes, which the decoder refuses.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A table made like the build's: keys sorted, each file its own stream.
class Table {
 public:
  void add(std::string key, const std::string& content) { streams_[std::move(key)] = brotli(content); }
  void add_raw(std::string key, std::vector<unsigned char> stream) { streams_[std::move(key)] = std::move(stream); }
  // Builds the entries anew on each call, so files added since the last call are included and none
  // appears twice.
  AssetTable table() {
    entries_.clear();
    for (const auto& [key, stream] : streams_) entries_.push_back({key, stream});
    return entries_;
  }

 private:
  // An ordered map, so the entries come out sorted by key whatever the order of the add calls.
  std::map<std::string, std::vector<unsigned char>> streams_;
  std::vector<EmbeddedAsset> entries_;
};

// Has a plain head and no policy of its own, so the policy test can say exactly where the element
// must go.
const std::string page = "<!doctype html><html><head><title>Orvikan</title></head><body></body></html>";
const std::string script(100'000, 'x');  // more than one 4 KiB working buffer

TEST(EmbeddedAssets, RequestsFindTheirFileOrFallBack) {
  Table t;
  t.add("/index.html", page);
  t.add("/assets/index-AB-12.js", script);
  t.add("/assets/index-AB-12.css", "body{}");
  t.add("/about.html", "about");
  t.add("/docs/index.html", "docs");
  t.add("/logo.svg", "<svg/>");
  auto table = t.table();

  // The paths cover each way to an answer. "/about" finds /about.html and "/docs" finds
  // /docs/index.html; "%2D" decodes to "-" and a doubled slash counts as one. "/library" has no
  // file at all and gets the page with status 200, which lets the front-end handle its own routes.
  struct Case {
    std::string path;
    std::string body;
    std::string type;
  } cases[] = {
      {"/", page, "text/html"},
      {"", page, "text/html"},
      {"/index.html", page, "text/html"},
      {"/index.html/", page, "text/html"},
      {"/library", page, "text/html"},
      {"/browse/deeper/route", page, "text/html"},
      {"/assets/index-AB-12.js", script, "text/javascript"},
      {"/assets/index-AB%2D12.js", script, "text/javascript"},
      {"/assets//index-AB-12.js", script, "text/javascript"},
      {"/assets/index-AB-12.css", "body{}", "text/css"},
      {"/about", "about", "text/html"},
      {"/docs", "docs", "text/html"},
      {"/docs/", "docs", "text/html"},
      {"/logo.svg", "<svg/>", "image/svg+xml"},
      {"/../index.html", page, "text/html"},
  };
  for (const auto& c : cases) {
    auto response = serve_asset(table, c.path, "orvikan://localhost");
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
    EXPECT_EQ(response.content_type, c.type) << c.path;
    EXPECT_TRUE(response.headers.empty()) << c.path;  // no policy header, no extras
  }
}

TEST(EmbeddedAssets, WithoutThePageTheAnswerIs500NamingTheFile) {
  Table t;
  t.add("/assets/app.js", "x");
  // Neither a file for "/settings" nor the page to fall back on is in the table, which leaves the
  // error answer. Its text names the path without the leading slash.
  auto response = serve_asset(t.table(), "/settings", "orvikan://localhost");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(response.body, "asset not found: settings");
  ASSERT_EQ(response.headers.size(), 1u);
  EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin",
                                                                       "orvikan://localhost"}));
}

TEST(EmbeddedAssets, ABadStreamCountsAsMissing) {
  auto good = brotli(script);
  // Half a stream ends before its last block, so the decoder runs out of input. Whatever it had
  // produced by then must not be served.
  auto truncated = std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2);
  auto trailing = good;
  // One byte after a complete stream: decoding reaches its end with input left over, and that
  // counts as damage too.
  trailing.push_back(0x00);
  Table t;
  t.add("/index.html", page);
  t.add_raw("/assets/garbage.js", {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02});
  t.add_raw("/assets/truncated.js", truncated);
  t.add_raw("/assets/trailing.js", trailing);
  // Zero bytes are not an empty file, since even empty content encodes to at least one byte of
  // brotli.
  t.add_raw("/assets/empty.js", {});
  auto table = t.table();
  for (const char* key : {"/assets/garbage.js", "/assets/truncated.js", "/assets/trailing.js", "/assets/empty.js"}) {
    EXPECT_FALSE(find_asset(table, key).has_value()) << key;
    auto response = serve_asset(table, key, "orvikan://localhost");
    EXPECT_EQ(response.body, page) << key;  // the page's fallback
    EXPECT_EQ(response.content_type, "text/html") << key;
  }
  // The undamaged stream still decodes, so the failures above come from the damage and not from
  // the content.
  EXPECT_EQ(decompress_brotli(good), script);
}

TEST(EmbeddedAssets, KeysPercentDecodingAndTypes) {
  // Keys start with one slash, and doubled slashes and "." segments disappear.
  EXPECT_EQ(asset_key("index.html"), "/index.html");
  EXPECT_EQ(asset_key("/assets//a.js"), "/assets/a.js");
  EXPECT_EQ(asset_key("./assets/./a.js"), "/assets/a.js");

  EXPECT_EQ(percent_decode("index%2Dx%2ejs"), "index-x.js");
  // Only a "%" followed by two hex digits is decoded: "%41" becomes "A", while "%zz" and the
  // cut-off "%4" stay as written.
  EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
  EXPECT_EQ(percent_decode("100%"), "100%");
  // Decoding works byte by byte; the three escapes give the three UTF-8 bytes of the euro sign.
  EXPECT_EQ(percent_decode("%e2%82%ac"), "\xe2\x82\xac");

  // The extension is matched without regard to case, as "a.PNG" shows. A dot in a folder name, as
  // in "dir.d/file", does not start an extension.
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"a.html", "text/html"},     {"a.js", "text/javascript"}, {"a.mjs", "text/javascript"},
               {"a.css", "text/css"},       {"a.PNG", "image/png"},      {"a.jpeg", "image/jpeg"},
               {"f.woff2", "font/woff2"},   {"a.json", "application/json"}, {"noext", "application/octet-stream"},
               {"dir.d/file", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(mime_type(c.name), c.type) << c.name;
}

TEST(PagePolicy, TheMetaElementOpensTheHeadUnlessThePageHasItsOwn) {
  auto with = with_policy_meta(page, front_end_policy);
  ASSERT_TRUE(with.has_value());
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(front_end_policy) + "\">";
  EXPECT_EQ(*with, "<!doctype html><html><head>" + meta + "<title>Orvikan</title></head><body></body></html>");
  EXPECT_TRUE(has_policy_meta(*with));

  // The page's own policy is recognised in capitals, with single quotes and behind a head tag with
  // an attribute; the text then comes back unchanged.
  std::string own = "<html><HEAD lang=x><META HTTP-EQUIV='Content-Security-Policy' content=\"frame-src 'self'\">";
  EXPECT_EQ(with_policy_meta(own, front_end_policy), own);

  // "<header>" begins with the same letters as "<head>" and must not be taken for it. The quote in
  // the policy is escaped, or it would end the content attribute early.
  EXPECT_EQ(with_policy_meta("<html><header></header><head>", "a\"b"),
            "<html><header></header><head><meta http-equiv=\"Content-Security-Policy\" content=\"a&quot;b\">");
  EXPECT_FALSE(with_policy_meta("<html><body></body></html>", front_end_policy).has_value());
}

// The table the build made for this test program from the launcher's front-end.
TEST(EmbeddedAssets, TheBuiltFrontEndCarriesItsPolicyAndEveryFileDecompresses) {
  auto table = embedded_front_end();
  ASSERT_FALSE(table.empty());
  // A strict comparison of neighbours proves both the sorted order and that no key occurs twice.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].key, table[i].key);
  for (const auto& asset : table) EXPECT_TRUE(decompress_brotli(asset.data).has_value()) << asset.key;

  auto index = find_asset(table, "/index.html");
  ASSERT_TRUE(index.has_value());
  // Includes the head tag, so the search succeeds only if the policy comes directly after it,
  // ahead of any script or style it has to govern.
  const std::string meta =
      "<head><meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(front_end_policy) + "\">";
  EXPECT_NE(index->find(meta), std::string::npos);
  // Served byte for byte as stored.
  EXPECT_EQ(serve_asset(table, "/", "orvikan://localhost").body, *index);
}

// What the program carries is this build's front-end output, file for file; only the
// page gained its policy.
TEST(EmbeddedAssets, TheTableHoldsTheFilesThisBuildMade) {
  namespace stdfs = std::filesystem;
  const stdfs::path dist = ORVIKAN_FRONTEND_DIST;
  std::vector<std::string> built;
  for (const auto& entry : stdfs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // generic_string gives forward slashes on every platform, as the table's keys have them.
    auto key = "/" + stdfs::relative(entry.path(), dist).generic_string();
    built.push_back(key);
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto embedded = find_asset(embedded_front_end(), key);
    ASSERT_TRUE(embedded.has_value()) << key;
    if (key == "/index.html") {
      EXPECT_EQ(*embedded, *with_policy_meta(bytes.str(), front_end_policy));
    } else {
      EXPECT_EQ(*embedded, bytes.str()) << key;
    }
  }
  // The loop has shown that each built file is embedded; comparing the key lists shows that
  // nothing else is. Only `built` is sorted, because directory iteration has no fixed order, while
  // the table must already be in order.
  std::vector<std::string> keys;
  for (const auto& asset : embedded_front_end()) keys.emplace_back(asset.key);
  std::sort(built.begin(), built.end());
  EXPECT_EQ(keys, built);
  EXPECT_NE(std::find_if(keys.begin(), keys.end(), [](const auto& k) { return k.ends_with(".js"); }), keys.end());
}

}  // namespace
}  // namespace orv::app::shell
