#pragma once
// The wrappers the CurseForge API puts around its answers. They are only read: the client
// takes the content out and drops them. Keys they do not list are skipped.

#include "records/curseforge.hpp"
#include "records/json/record.hpp"

#include <cstdint>
#include <vector>

namespace orv::core::curseforge {

// A one-value answer: one mod or one file under "data".
template <class T>
struct ApiResponse {
  T data;
};

struct ApiPagination {
  std::uint64_t total_count = 0;
};

struct SearchApiResponse {
  std::vector<records::CurseForgeMod> data;
  ApiPagination pagination;
};

struct FilesApiResponse {
  std::vector<records::CurseForgeFile> data;
};

}  // namespace orv::core::curseforge

namespace orv::records::json {

template <class T>
struct RecordInfo<core::curseforge::ApiResponse<T>> {
  using R = core::curseforge::ApiResponse<T>;
  static constexpr std::string_view name = "ApiResponse";
  static constexpr auto fields = std::make_tuple(required("data", &R::data));
};

template <>
struct RecordInfo<core::curseforge::ApiPagination> {
  using R = core::curseforge::ApiPagination;
  static constexpr std::string_view name = "ApiPagination";
  static constexpr auto fields = std::make_tuple(required("totalCount", &R::total_count));
};

template <>
struct RecordInfo<core::curseforge::SearchApiResponse> {
  using R = core::curseforge::SearchApiResponse;
  static constexpr std::string_view name = "SearchApiResponse";
  static constexpr auto fields = std::make_tuple(required("data", &R::data), required("pagination", &R::pagination));
};

template <>
struct RecordInfo<core::curseforge::FilesApiResponse> {
  using R = core::curseforge::FilesApiResponse;
  static constexpr std::string_view name = "FilesApiResponse";
  static constexpr auto fields = std::make_tuple(required("data", &R::data));
};

}  // namespace orv::records::json
