#!/usr/bin/env bash
# Runs `zorbel --demo` on Qt's xcb platform under Xvfb, inside its own D-Bus
# session with the AT-SPI registry, and reads and drives it the way a screen
# reader does (screen_reader_walk.py, through pyatspi).
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ZORBEL_IN_DBUS_SESSION:-}" ]; then
    export ZORBEL_IN_DBUS_SESSION=1
    exec dbus-run-session -- "$0" "$@" </dev/null
fi
unset QT_QPA_PLATFORM  # the offscreen platform has no AT-SPI bridge
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
work=$(mktemp -d)
display=":$((200 + $$ % 500))"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# The demo's folder is made under TMPDIR and kept, so its tables can be read.
TMPDIR="$work" "$exe" --demo --keep-demo >"$work/zorbel.out" 2>&1 &
zorbel=$!
pids=("$zorbel" "${pids[@]}")
demo=""
for _ in $(seq 100); do
    demo=$(ls -d "$work"/zorbel-demo-* 2>/dev/null | head -1 || true)
    [ -n "$demo" ] && break
    sleep 0.1
done
[ -n "$demo" ] || { echo "the demo's folder never appeared" >&2; cat "$work/zorbel.out" >&2; exit 1; }
status=0
timeout 120 /usr/bin/python3 "$here/screen_reader_walk.py" "$zorbel" "$demo" || status=$?
if [ "$status" -ne 0 ]; then echo "--- zorbel's output:" >&2; cat "$work/zorbel.out" >&2; fi
exit "$status"
