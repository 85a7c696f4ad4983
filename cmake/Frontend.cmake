# The front-end (frontend/): installed with npm ci from the committed lock file, type
# checked and built by Vite into this build tree. The launcher, the test host and the
# shell's tests embed that output, so every build serves the page it just made.
find_program(ORVIKAN_NPM npm)
if(NOT ORVIKAN_NPM)
  message(FATAL_ERROR "npm (Node.js 20.19 or newer) is needed to build the front-end; see scripts/install-deps.sh")
endif()

set(ORVIKAN_FRONTEND_SOURCE "${PROJECT_SOURCE_DIR}/frontend")
set(ORVIKAN_FRONTEND_DIST "${PROJECT_BINARY_DIR}/frontend/dist")
set(ORVIKAN_FRONTEND_STAMP "${PROJECT_BINARY_DIR}/frontend/dist.stamp")

file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS "${ORVIKAN_FRONTEND_SOURCE}/src/*")
list(FILTER frontend_sources EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(
  OUTPUT "${ORVIKAN_FRONTEND_STAMP}"
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-frontend.sh" "${ORVIKAN_FRONTEND_DIST}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${ORVIKAN_FRONTEND_STAMP}"
  DEPENDS ${frontend_sources}
    "${ORVIKAN_FRONTEND_SOURCE}/index.html"
    "${ORVIKAN_FRONTEND_SOURCE}/package.json"
    "${ORVIKAN_FRONTEND_SOURCE}/package-lock.json"
    "${ORVIKAN_FRONTEND_SOURCE}/tsconfig.json"
    "${ORVIKAN_FRONTEND_SOURCE}/vite.config.ts"
    "${PROJECT_SOURCE_DIR}/scripts/build-frontend.sh"
  COMMENT "Building the front-end into ${ORVIKAN_FRONTEND_DIST}"
  VERBATIM)
add_custom_target(orvikan_frontend DEPENDS "${ORVIKAN_FRONTEND_STAMP}")

# orvikan_embed_front_end(<target>) with the front-end this build makes.
function(orvikan_embed_built_front_end target)
  orvikan_embed_front_end(${target} "${ORVIKAN_FRONTEND_DIST}" DEPENDS orvikan_frontend "${ORVIKAN_FRONTEND_STAMP}")
endfunction()
