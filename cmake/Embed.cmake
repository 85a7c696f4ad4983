# orvikan_embed_front_end(TARGET DIST [DEPENDS ...]): compresses every file of the folder
# DIST at build time into a generated source that defines embedded_front_end() for
# TARGET. DEPENDS names the step that produces DIST (its target and output file), when a
# build step does; the files are then read when the step has run.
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
