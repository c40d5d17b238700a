#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-san/ (or $LEXORIN_SAN_BUILD_DIR) and runs the whole test suite there.
# Opt-in: the instrumented build is large and its tests run slower.
#   bash scripts/sanitize.sh [CTEST_ARGS...]     e.g. -R Sync
# LEXORIN_JOBS caps the parallel build jobs and test processes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${LEXORIN_SAN_BUILD_DIR:-build-san}"
JOBS="${LEXORIN_JOBS:-$(nproc)}"

# Any undefined behaviour fails the process, as a memory fault does. Leak
# reports are off: the Qt and browser libraries keep process-lifetime
# allocations that would drown our own faults. The browser engine's
# library frees some objects by a base type of another size when its pages
# go away; that is not ours to mend, so that one check is off too. The
# keyboard library of the X11 platform (used by the window-manager test)
# copies its key map names with a length past their end, which the strict
# string check would report; the ordinary string checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1:new_delete_type_mismatch=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  LAUNCHER=()
  if command -v ccache >/dev/null 2>&1; then
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${LAUNCHER[@]}" \
    -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$BUILD_DIR" --parallel "$JOBS"

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
# Instrumented code runs several times slower: a longer time limit per test.
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 900 "$@"
