#!/usr/bin/env bash
# Makes the README's screenshots from the demo on the scripted desktop: one
# of each document kind, painted by the same painter as the windows.
#   scripts/screenshots.sh [ZORBEL [FOLDER]]   (default: build/zorbel, docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/zorbel}
out=$(mkdir -p "${2:-docs}" && cd "${2:-docs}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
input=$tmp/screenshots.input
cat >"$input" <<SCRIPT
demo
snapshot "$out/main-window.png"
# A table: its view, typed into in Edit mode.
pick NameField "Table (:db:)"
dblclick FSelect[1]
key F9
key Down
key Tab
type "Edsger Dijkstra"
snapshot "$out/table-view.png"
key Escape
key Escape
close
# A report: its preview, exported as a PDF.
activate "Zorbel"
pick NameField "Report (:form:)"
choose "Run"
rightclick FSelect[1]
snapshot "$out/report-preview.png"
export "$tmp/sales.pdf"
close
# A script: hello.ssl greets, asks, and opens the customers form.
activate "Zorbel"
pick NameField "Program (:util:)"
answer ja
dblclick FSelect[1]
snapshot "$out/script-form.png"
close
# A query: the sum of each customer's orders in its answer.
activate "Zorbel"
pick NameField "Query (:util:)"
dblclick FSelect[2]
snapshot "$out/query-answer.png"
close
# A form in design mode.
activate "Zorbel"
pick NameField "Form (:Form:)"
dblclick FSelect[1]
select Name
snapshot "$out/designer.png"
SCRIPT
sed -i '1d' "$input"  # the heredoc's first line only starts it
transcript=$("$exe" --demo --script "$input" 2>&1) || { echo "$transcript" >&2; exit 1; }
[ -s "$tmp/sales.pdf" ] || { echo "the report's PDF was not written" >&2; exit 1; }
if grep -q '^error' <<<"$transcript"; then
    echo "$transcript" >&2
    exit 1
fi
echo "$transcript"
