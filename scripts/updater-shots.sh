#!/usr/bin/env bash
# Pictures of the updater window: during a (slowed) download and at the end
# of a successful update. Usage: scripts/updater-shots.sh OUTDIR
# Runs against a temporary program folder and stand-in service; the
# updated program it starts is ended again.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$(realpath -m "${1:?usage: $0 OUTDIR}")"
BUILD="${LEXORIN_BUILD_DIR:-build}"
W="$(mktemp -d)"
trap 'kill "$SVC" 2>/dev/null || true; rm -rf "$W"' EXIT
mkdir -p "$W/Lexorin/giz" "$W/work/orvanta" "$W/svc" "$OUT"
cp "$BUILD/bin/Lexorin" "$W/Lexorin/"
cp "$BUILD/bin/updater" "$W/work/orvanta/"
echo "$W/Lexorin" > "$W/work/orvanta/setup.txt"
PORT=$((20000 + RANDOM % 20000))
"$BUILD/bin/lexorin-service" --port "$PORT" --data "$W/svc" >/dev/null 2>&1 &
SVC=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$PORT/p_getconn.asp" >/dev/null && break; sleep 0.1; done
curl -sf "http://127.0.0.1:$PORT/_admin/updater?mode=trickle&bytes=400000&ms=60&dir=$PWD/$BUILD/bin/update" >/dev/null
# The browser's sandbox stays on; only root must turn it off (the browser
# refuses its sandbox as root), or the updated program cannot start.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$W" TMP="$W/work" LEXORIN_TRACE="$W/trace.txt" \
  LEXORIN_AUTOANSWER=OK LEXORIN_UPDATER_SHOTS="$OUT" LEXORIN_SERVERS=/nonexistent \
  "$W/work/orvanta/updater" lxr_updater "127.0.0.1:$PORT"
# The updated program was started: end it.
PID="$(sed -n 's/^updater launched .* \([0-9]*\)$/\1/p' "$W/trace.txt" | tail -1)"
[ -n "$PID" ] && kill "$PID" 2>/dev/null || true
ls "$OUT"/updater-*.png
