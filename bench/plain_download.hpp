#pragma once
// The download ceiling the benchmarks compare with: 8 threads of plain libcurl, one
// kept-alive handle each, files taken off one counter, each written with open, write and
// close, nothing verified.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orv::bench {

// (address, destination) pairs; answers the wall time in seconds. Throws when a file fails.
inline double libcurl_download(const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      CURL* h = curl_easy_init();
      int fd = -1;
      auto write = +[](char* data, size_t size, size_t n, void* out) -> size_t {
        return ::write(*static_cast<int*>(out), data, size * n) == static_cast<ssize_t>(size * n) ? size * n : 0;
      };
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &fd);
      curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
      curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
      for (std::size_t i = next++; i < files.size(); i = next++) {
        const auto& [url, dest] = files[i];
        std::error_code ec;
        std::filesystem::create_directories(dest.parent_path(), ec);
        fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        if (fd < 0 || curl_easy_perform(h) != CURLE_OK) failed = true;
        ::close(fd);
      }
      curl_easy_cleanup(h);
    });
  for (auto& t : threads) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) throw std::runtime_error("a plain download failed");
  return wall;
}

}  // namespace orv::bench
