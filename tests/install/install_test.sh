#!/usr/bin/env bash
# Installs zorbel into a temporary prefix as `cmake --install` does for a
# user, and checks what a desktop needs: the executable runs, the desktop
# entry is valid and names the icon that is there, the manual page is the
# text of --help.
set -euo pipefail
build=$1
version=$2  # the version the build was made with
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

"$prefix/bin/zorbel" --version | grep -qxF "Zorbel $version"
entry="$prefix/share/applications/zorbel.desktop"
desktop-file-validate "$entry"
icon=$(sed -n 's/^Icon=//p' "$entry")
test -s "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
grep -qx "Exec=zorbel" "$entry"

page="$prefix/share/man/man1/zorbel.1"
test -s "$page"
grep -q '^\.TH ZORBEL 1' "$page"
# Every option of --help has its paragraph, with the same words.
"$prefix/bin/zorbel" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | while read -r option; do
    grep -qx ".B ${option//-/\\\\-}.*" "$page" || { echo "the manual page lacks $option" >&2; exit 1; }
done
grep -q 'the time of day the host gives for the whole run' "$page"
if command -v man >/dev/null; then
    MANPATH="$prefix/share/man" man -P cat zorbel 2>/dev/null | grep -q -- '--keep-demo'
fi
echo "installed and valid"
