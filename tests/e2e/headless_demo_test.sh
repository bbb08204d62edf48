#!/usr/bin/env bash
# With no display the editor says so and runs its built-in demo: units walk, the timing
# is printed and a picture of the world is written.
set -euo pipefail
waygrid=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/pixels.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER MESA_SHADER_CACHE_DISABLE=true \
    timeout 50 "$waygrid" >out.txt 2>err.txt || fail "the demo failed: $(cat err.txt)"
cat out.txt
grep -q '^waygrid: no display (DISPLAY is not set); running the built-in demo' out.txt || fail "no word of the display"
grep -Eq '^demo: 1000 units walked 300 frames in [0-9.]+ s; AI [0-9.]+ ms a frame' out.txt || fail "no timing"
grep -q '^demo: picture written to waygrid-demo.png' out.txt || fail "no picture reported"
expect "the picture is the 800 x 600 view" "$(identify -format '%wx%h' waygrid-demo.png)" = 800x600
# The unselected ground is grey; walls and units stand out from it in lighter grey.
read -r r g b < <(pixel waygrid-demo.png 400 330)
expect "the ground is drawn" "$r" -gt 80 -a "$r" -eq "$b"
expect "the overlay is written" "$(count_brighter waygrid-demo.png 200x30+8+8 90)" -gt 100
echo "PASS"
