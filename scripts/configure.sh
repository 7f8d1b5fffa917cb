#!/usr/bin/env bash
# The two build configurations, in one place so that every script that
# builds into the same folder asks CMake for the same thing (a second script
# with other flags would rebuild everything). Sourced by the other scripts.
#   kov_configure normal    build/: the default compiler, RelWithDebInfo, the benchmarks
#   kov_configure sanitize  build-sanitize/: clang with AddressSanitizer, UBSan
#                           and the standard library's index checks; the tests
#                           and the libFuzzer targets share it
# CI=true (set by CI services) leaves the benchmarks and the debug information
# out of the normal build: CI builds every file once and only runs the tests,
# and debug information is a third of the compiler's time.
# Both link with lld when the compiler takes it (CMakeLists.txt).

kov_configure() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local flags=(-G Ninja)
  case "$1" in
    normal)
      KOV_BUILD="$root/build"
      flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
      if [[ "${CI:-}" == true ]]; then
        flags+=(-DKOV_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
                -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
      fi
      ;;
    sanitize)
      KOV_BUILD="$root/build-sanitize"
      # Line tables are enough for the sanitizers' stack traces and cost a
      # third of full debug information. The standard library checks its
      # containers' indexes too: a read one past a vector's end lands in its
      # spare capacity, where AddressSanitizer sees nothing.
      flags+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
              -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1 -D_GLIBCXX_ASSERTIONS"
              -DCMAKE_C_FLAGS_DEBUG="-O0 -g1"
              -DKOV_SANITIZE=ON -DKOV_FUZZ=ON -DKOV_BENCH=OFF)
      ;;
    *) echo "kov_configure: normal or sanitize, not '$1'" >&2; return 2 ;;
  esac
  cmake -S "$root" -B "$KOV_BUILD" "${flags[@]}" >/dev/null
}
