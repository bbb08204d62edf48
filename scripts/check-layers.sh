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
layers="common world navigation units model files view render editor platform cli"

# One pass over every include line of the tree: "path:line:text".
{
    find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
        xargs -0 grep -Hn -E '^[[:space:]]*#[[:space:]]*include' /dev/null || true
} | awk -v root="$root/" -v layers="$layers" '
    BEGIN {
        n = split(layers, names, " ")
        for (i = 1; i <= n; ++i) rank[names[i]] = i
        status = 0
    }
    {
        split($0, parts, ":")
        file = substr(parts[1], length(root) + 1)
        line = parts[2]
        text = substr($0, length(parts[1]) + length(parts[2]) + 3)
        folder = file
        sub(/\/.*/, "", folder)
        if (!(folder in rank)) {
            if (!(folder in reported)) print file ": folder \x27" folder "\x27 has no layer"
            reported[folder] = 1
            status = 1
            next
        }
        if (match(text, /include[[:space:]]*"[^\/"]+\//)) {
            target = substr(text, RSTART, RLENGTH)
            sub(/^include[[:space:]]*"/, "", target)
            sub(/\/$/, "", target)
            if (!(target in rank)) {
                print file ":" line ": includes \x27" target "/\x27, which has no layer"
                status = 1
            } else if (rank[target] > rank[folder]) {
                print file ":" line ": " folder " includes " target "/, a layer above it"
                status = 1
            }
        }
        if (folder != "platform" &&
            match(text, /include[[:space:]]*[<"](SDL|GL\/|GLES|EGL\/|KHR\/|epoxy\/|gtk\/|gdk\/|glib|imgui_impl_)/)) {
            header = text
            sub(/^.*include[[:space:]]*/, "", header)
            print file ":" line ": platform header outside src/platform: " header
            status = 1
        }
    }
    END {
        if (status == 0) print "layers: every include looks down"
        exit status
    }'
