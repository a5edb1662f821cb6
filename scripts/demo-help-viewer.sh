#!/usr/bin/env bash
# The demo's help viewer (VN_HELP_VIEWER): the demo's help files and user's guide are HTML pages
# named as compiled help files, with their pages in "<name>.pages/". Shows FILE, or its PAGE,
# with the desktop's opener, and records every request in help-viewer.log beside the file.
#
#   scripts/demo-help-viewer.sh FILE [PAGE]
set -euo pipefail
file=${1:?usage: demo-help-viewer.sh FILE [PAGE]}
page=${2:-}
target=$file
if [[ -n "$page" ]]; then
    target="${file%.*}.pages/$page"
fi
printf '%s %s%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$file" "${page:+ page $page}" \
    >> "$(dirname "$file")/help-viewer.log"
if [[ ! -f "$target" ]]; then
    echo "demo-help-viewer: no page $target" >&2
    exit 1
fi
if command -v xdg-open > /dev/null; then
    # The opener wants a type it knows: the stand-ins are HTML.
    copy=$(mktemp --suffix=.html)
    cp "$target" "$copy"
    exec xdg-open "$copy"
fi
echo "demo-help-viewer: $target"
