#!/usr/bin/env bash
# The layer check passes on the sources and fails on a copy given an upward include, an
# include of a folder that has no layer, or a window-system header outside the platform.
set -euo pipefail
source_dir="$1"
check="$source_dir/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$check" "$source_dir/src" >/dev/null

expect_failure() {
    local name="$1" file="$2" line="$3" expected="$4"
    rm -rf "$work/src"
    cp -r "$source_dir/src" "$work/src"
    printf '%s\n' "$line" >>"$work/src/$file"
    local output
    if output="$("$check" "$work/src" 2>&1)"; then
        echo "FAIL ($name): the check passed with '$line' in $file"
        exit 1
    fi
    if ! grep -qF -- "$expected" <<<"$output"; then
        echo "FAIL ($name): expected '$expected' in:"
        echo "$output"
        exit 1
    fi
    echo "ok ($name)"
}

expect_failure "world looks up at units" world/brush.cpp '#include "units/move_entity.h"' \
    "world/brush.cpp:"
expect_failure "common looks up at the model" common/vec.h '#include "model/world.h"' \
    "common includes model/, a layer above it"
expect_failure "editor looks up at the platform" editor/keyboard.cpp '#include "platform/headless_services.h"' \
    "editor includes platform/, a layer above it"
expect_failure "folder without a layer" units/unit_ai.cpp '#include "gadgets/gadget.h"' \
    "includes 'gadgets/', which has no layer"
expect_failure "SDL outside the platform" render/renderer.cpp '#include <SDL.h>' \
    "platform header outside src/platform"
expect_failure "GL outside the platform" cli/main.cpp '#include <GL/gl.h>' \
    "platform header outside src/platform"
expect_failure "epoxy outside the platform" view/camera.cpp '#include <epoxy/gl.h>' \
    "platform header outside src/platform"
