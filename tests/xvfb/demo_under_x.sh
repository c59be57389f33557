#!/usr/bin/env bash
# Runs `zorbel --demo` under a real X server (Xvfb, no window manager) and
# drives it with xdotool: the main window titled "Zorbel" shows, a click on
# About opens "About Zorbel", F4 closes it, Alt+F4 on the main window ends
# the program.
set -euo pipefail
exe=$1
unset QT_QPA_PLATFORM
display=":$((200 + $$ % 500))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
zorbel=""
cleanup() {
    [ -n "$zorbel" ] && kill "$zorbel" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$exe" --demo >/dev/null 2>&1 &
zorbel=$!

window() {  # the id of the window with exactly this title, waiting for it
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "no window titled \"$1\"" >&2
    return 1
}
gone() {  # waits until no window has this title
    for _ in $(seq 100); do
        [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ] && return 0
        sleep 0.1
    done
    echo "the window \"$1\" stayed open" >&2
    return 1
}

main=$(window "Zorbel")
sleep 0.5  # the window takes input once it has been painted
eval "$(xdotool getwindowgeometry --shell "$main")"
# The About button: x 2721, y 2210, 1020 by 341 twips, 15 twips a pixel.
xdotool mousemove $((X + (2721 + 510) / 15)) $((Y + (2210 + 170) / 15)) click 1
about=$(window "About Zorbel")
xdotool windowfocus --sync "$about" key F4
gone "About Zorbel"
xdotool windowfocus --sync "$main" key alt+F4
for _ in $(seq 100); do
    kill -0 "$zorbel" 2>/dev/null || { wait "$zorbel"; code=$?; zorbel=""; exit "$code"; }
    sleep 0.1
done
echo "zorbel did not end after Alt+F4 on its main window" >&2
exit 1
