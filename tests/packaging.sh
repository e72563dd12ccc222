#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# packaging.sh CHECK BUILD_DIR [SKIP_BECAUSE]: the checks of what users
# install; skipped (status 77) with the reason when SKIP_BECAUSE says why
# this build cannot have them.
#   man-pages  both pages render without a single warning
#   install    cmake --install honours --prefix and DESTDIR
#   package    the .deb depends on libgpm2, ships what a Debian package
#              must, and lintian finds no error or warning in it; the
#              lintian part is skipped (status 77) where lintian is missing
set -eu
check=$1 build=$2
if [ -n "${3:-}" ]; then
    echo "SKIP: $3"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect_files() { # LISTING FILE...
    listing=$1
    shift
    for file in "$@"; do
        grep -q -x "$file" "$listing" || fail "$file is missing from: $(cat "$listing")"
    done
}

case $check in
man-pages)
    for page in "$build"/man/presslog.1 "$build"/man/tracklog.1; do
        warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$page does not render"
        [ -z "$warnings" ] || fail "$page: $warnings"
    done
    ;;
install)
    DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/mouselog >/dev/null
    (cd "$scratch/root" && find . -type f | sed 's|^\.||' | sort) > "$scratch/files"
    prefix=/opt/mouselog
    expect_files "$scratch/files" $prefix/bin/presslog $prefix/bin/tracklog \
        $prefix/share/man/man1/presslog.1 $prefix/share/man/man1/tracklog.1 \
        $prefix/share/doc/mouselog/README.md $prefix/share/doc/mouselog/NEWS.md
    [ "$(wc -l < "$scratch/files")" -eq 6 ] || fail "more than the six files: $(cat "$scratch/files")"
    [ -x "$scratch/root/opt/mouselog/bin/presslog" ] || fail "presslog is not executable"
    ;;
package)
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
    set -- "$scratch"/*.deb
    deb=$1
    dpkg-deb -f "$deb" Depends | grep -q 'libgpm2' ||
        fail "Depends does not name libgpm2: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$scratch/files"
    expect_files "$scratch/files" /usr/bin/presslog /usr/bin/tracklog \
        /usr/share/man/man1/presslog.1.gz /usr/share/man/man1/tracklog.1.gz \
        /usr/share/doc/mouselog/copyright /usr/share/doc/mouselog/changelog.gz \
        /usr/share/doc/mouselog/README.md.gz /usr/share/doc/mouselog/NEWS.md
    if ! command -v lintian >/dev/null; then
        echo "SKIP: lintian is not installed"
        exit 77
    fi
    # Informational and pedantic tags are shown, not counted. lintian
    # leaves files in TMPDIR behind.
    TMPDIR=$scratch lintian --pedantic --info "$deb" 2>/dev/null | tee "$scratch/tags"
    ! grep -q '^[EW]: ' "$scratch/tags" || fail "lintian finds errors or warnings"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
