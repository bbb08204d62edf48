#!/usr/bin/env bash
# Fails when a source file includes a folder above its own, or when a file outside the
# platform folder includes a window-system or graphics header.
#
# The layers, lowest first. A file may include its own folder and the folders below it.
#   common      vectors, maths, small containers, the services interface
#   world       containers, cells, brushes, part lines, roads, waypoints, groups
#   navigation  sight test, waypoint graph, route and path searches, their queries
#   units       units and their cells, the movement test, the unit update
#   model       the World, the World-wide operations and orders, the invariant checker,
#               the navigation assessment
#   files       world files and the world commands (New, Delete, Statistics)
#   view        camera, input state, picking
#   render      renderer, drawing primitives, world and unit drawing
#   editor      the editor without a window: menu commands, dialogs, keys, mouse editing
#   platform    the operating system: headless services, OpenGL, SDL, GTK, the window
#   cli         the waygrid command
#
# Usage: scripts/check-layers.sh [SOURCE_ROOT]   (default: the src folder beside this script)
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
layers=(common world navigation units model files view render editor platform cli)

rank() {
    local i
    for i in "${!layers[@]}"; do
        if [[ "${layers[$i]}" == "$1" ]]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

status=0
while IFS= read -r -d '' file; do
    relative="${file#"$root"/}"
    folder="${relative%%/*}"
    own=$(rank "$folder")
    if [[ "$own" -lt 0 ]]; then
        echo "$relative: folder '$folder' has no layer"
        status=1
        continue
    fi
    line_number=0
    while IFS= read -r line; do
        line_number=$((line_number + 1))
        if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/ ]]; then
            target="${BASH_REMATCH[1]}"
            other=$(rank "$target")
            if [[ "$other" -lt 0 ]]; then
                echo "$relative:$line_number: includes '$target/', which has no layer"
                status=1
            elif [[ "$other" -gt "$own" ]]; then
                echo "$relative:$line_number: $folder includes $target/, a layer above it"
                status=1
            fi
        fi
        if [[ "$folder" != platform &&
              "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\<\"](SDL|GL/|GLES|EGL/|KHR/|epoxy/|gtk/|gdk/|glib|imgui_impl_) ]]; then
            echo "$relative:$line_number: platform header outside src/platform: ${line#*include}"
            status=1
        fi
    done < "$file"
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [[ "$status" -eq 0 ]]; then
    echo "layers: every include looks down"
fi
exit "$status"
