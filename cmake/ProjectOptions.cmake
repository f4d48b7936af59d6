# Compiler settings shared by every target of the project.
add_library(ruvalo_options INTERFACE)
target_compile_options(ruvalo_options INTERFACE -Wall -Wextra -pedantic)
if(RUVALO_WERROR)
  target_compile_options(ruvalo_options INTERFACE -Werror)
endif()
# Every user-visible text is written deliberately as a QString literal.
target_compile_definitions(ruvalo_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(RUVALO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RUVALO_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++-14")
  endif()
  # Everything is instrumented for coverage; only the fuzzers link libFuzzer's main.
  target_compile_options(ruvalo_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ruvalo_options INTERFACE -fsanitize=address,undefined)
elseif(RUVALO_SANITIZE)
  target_compile_options(ruvalo_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ruvalo_options INTERFACE -fsanitize=address,undefined)
endif()

# ccache keeps compiled objects between builds and clean checkouts: paths are
# taken relative to the source folder, so another clone hits the same cache.
find_program(RUVALO_CCACHE ccache)
if(RUVALO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1 ${RUVALO_CCACHE})
endif()
