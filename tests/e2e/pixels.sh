# Pixel probes on screenshots (imagemagick), sourced by the end-to-end tests.

# pixel IMAGE X Y → "R G B" (0–255)
pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]\n' info:
}

# count_darker IMAGE WxH+X+Y PERCENT → pixels of the region whose grey is below PERCENT
count_darker() {
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold "$3%" -negate -format '%[fx:int(mean*w*h+.5)]' info:
}

# count_brighter IMAGE WxH+X+Y PERCENT → pixels of the region whose grey is above PERCENT
count_brighter() {
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold "$3%" -format '%[fx:int(mean*w*h+.5)]' info:
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# expect LABEL CONDITION... (a test expression)
expect() {
    local label=$1
    shift
    if ! test "$@"; then fail "$label ($*)"; fi
    echo "ok: $label"
}

# until_ok SECONDS COMMAND... → retries COMMAND every 0.2 s until it succeeds or time runs out
until_ok() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}
