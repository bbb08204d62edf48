#!/usr/bin/env bash
# Writes the waygrid(1) man page from the command's own --help texts.
# usage: make-manpage.sh WAYGRID_BINARY OUTPUT
set -euo pipefail
binary=$1
output=$2

escape() { sed -e 's/\\/\\e/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\\&'/"; }

{
    echo '.TH WAYGRID 1 "" "Waygrid" "User Commands"'
    echo '.SH NAME'
    echo 'waygrid \- editor and live test bed for container worlds and unit navigation'
    echo '.SH SYNOPSIS'
    echo '.B waygrid'
    echo '[\fICOMMAND\fR] [\fIARGS\fR]'
    echo '.SH DESCRIPTION'
    echo '.nf'
    timeout 10 "$binary" --help 2>&1 | escape
    echo '.fi'
    for command in edit run stats check render assess; do
        echo ".SS $command"
        echo '.nf'
        timeout 10 "$binary" "$command" --help 2>&1 | escape || true
        echo '.fi'
    done
} > "$output"
