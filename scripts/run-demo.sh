#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in service on
# 127.0.0.1 and opens Lexorin on the demo course. Without a display the
# program runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${LEXORIN_BUILD_DIR:-build}"
DEMO="${LEXORIN_DEMO_DIR:-$PWD/demo}"
PORT="${LEXORIN_PORT:-18080}"
mkdir -p "$DEMO/work" "$DEMO/service"
chmod 700 "$DEMO/work"

"$BUILD_DIR/bin/lexorin-service" --port "$PORT" --data "$DEMO/service" &
SERVICE_PID=$!
trap 'kill $SERVICE_PID 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/p_getconn.asp" && break
  sleep 0.1
done

cat > "$DEMO/servers.set" <<SET
default_server=http://127.0.0.1:$PORT/
org_server=http://127.0.0.1:$PORT/org/
update_host=127.0.0.1:$PORT
web_site=http://127.0.0.1:$PORT/web/
SET

# The demo course packages install into the demo work folder.
if [ -x scripts/install-demo-courses.sh ]; then
  bash scripts/install-demo-courses.sh "$BUILD_DIR" "$DEMO/work"
fi

export TMP="$DEMO/work"
export LEXORIN_SERVERS="$DEMO/servers.set"
# The browser's sandbox stays on. Only root must turn it off: the browser
# refuses to start its sandbox as root.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# Not exec: the service is stopped when the program ends.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$BUILD_DIR/bin/Lexorin" "$@"
else
  "$BUILD_DIR/bin/Lexorin" "$@"
fi
