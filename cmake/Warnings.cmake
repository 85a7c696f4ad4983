add_library(orvikan_options INTERFACE)
target_compile_options(orvikan_options INTERFACE -Wall -Wextra)
# Source places (the bindings' declaration places) relative to the project root.
target_compile_options(orvikan_options INTERFACE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
target_compile_definitions(orvikan_options INTERFACE ORVIKAN_VERSION="${PROJECT_VERSION}")
if(ORVIKAN_SANITIZE)
  target_compile_options(orvikan_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvikan_options INTERFACE -fsanitize=address,undefined)
endif()
