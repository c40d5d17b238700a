#!/usr/bin/env bash
# Builds the package reader's fuzz target with clang (libFuzzer) into
# build-fuzz/ and runs it for SECONDS (default 60) on a corpus folder.
#   bash scripts/fuzz.sh [SECONDS] [CORPUS_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang
fi
SECONDS_TO_RUN="${1:-60}"
CORPUS="${2:-build-fuzz/corpus}"
mkdir -p "$CORPUS"
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLEXORIN_FUZZ=ON -DBUILD_TESTING=OFF
fi
ninja -C build-fuzz gizformat_fuzz
build-fuzz/tools/gizformat_fuzz -rss_limit_mb=512 -max_total_time="$SECONDS_TO_RUN" "$CORPUS"
