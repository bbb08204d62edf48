#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/waygrid share/applications/waygrid.desktop share/icons/hicolor/scalable/apps/waygrid.svg \
         share/man/man1/waygrid.1 share/mime/packages/waygrid.xml; do
    [ -f "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
"$prefix/bin/waygrid" --help | grep -q "usage: waygrid" || { echo "installed waygrid does not run"; exit 1; }
grep -q '^\.TH WAYGRID 1' "$prefix/share/man/man1/waygrid.1" || { echo "man page has no header"; exit 1; }
echo "install ok"
