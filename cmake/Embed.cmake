# The front-end build output that the launcher embeds. Until the front-end has a build of
# its own, a minimal page stands in.
set(ORVIKAN_FRONTEND_DIST "${PROJECT_SOURCE_DIR}/placeholder-page" CACHE PATH
    "Folder of the built front-end (index.html and its files) that the launcher embeds")

# orvikan_embed_front_end(TARGET DIST [DEPENDS ...]): compresses every file of the folder
# DIST at build time into a generated source that defines embedded_front_end() for
# TARGET. DEPENDS names the step that produces DIST, when a build step does.
function(orvikan_embed_front_end target dist)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS "${dist}/*")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_front_end.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND orvikan_embed_assets "${dist}" "${out}"
    DEPENDS orvikan_embed_assets ${dist_files} ${ARG_DEPENDS}
    COMMENT "Embedding the front-end of ${target} from ${dist}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
