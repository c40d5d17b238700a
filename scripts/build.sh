#!/usr/bin/env bash
# Configures and builds Lexorin into build/ (or $LEXORIN_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${LEXORIN_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# LEXORIN_JOBS caps the parallel jobs when several builds share a machine.
cmake --build "$BUILD_DIR" --parallel "${LEXORIN_JOBS:-$(nproc)}"
