#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# packaging.sh CHECK BUILD_DIR SOURCE_DIR: the checks of what users install.
#   man-pages  both pages render without a single warning
#   install    cmake --install honours --prefix and DESTDIR
#   package    the .deb depends on libgpm2 and ships programs and pages
set -eu
check=$1 build=$2 source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect_files() { # LISTING PREFIX
    for file in bin/presslog bin/tracklog share/man/man1/presslog.1 share/man/man1/tracklog.1; do
        grep -q -x "$2/$file" "$1" || fail "$2/$file is missing from: $(cat "$1")"
    done
}

case $check in
man-pages)
    for page in "$source"/man/presslog.1 "$source"/man/tracklog.1; do
        warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$page does not render"
        [ -z "$warnings" ] || fail "$page: $warnings"
    done
    ;;
install)
    DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/mouselog >/dev/null
    (cd "$scratch/root" && find . -type f | sed 's|^\.||' | sort) > "$scratch/files"
    expect_files "$scratch/files" /opt/mouselog
    [ "$(wc -l < "$scratch/files")" -eq 4 ] || fail "more than the four files: $(cat "$scratch/files")"
    [ -x "$scratch/root/opt/mouselog/bin/presslog" ] || fail "presslog is not executable"
    ;;
package)
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
    deb=$(ls "$scratch"/*.deb)
    dpkg-deb -f "$deb" Depends | grep -q 'libgpm2' ||
        fail "Depends does not name libgpm2: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$scratch/files"
    expect_files "$scratch/files" /usr
    ;;
*)
    fail "unknown check $check"
    ;;
esac
