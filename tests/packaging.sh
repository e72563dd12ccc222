#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# packaging.sh CHECK BUILD_DIR [SKIP_BECAUSE]: the checks of what users
# install; skipped (status 77) with the reason when SKIP_BECAUSE says why
# this build cannot have them.
#   man-pages  every page renders without a single warning
#   install    cmake --install honours --prefix and DESTDIR, and installs
#              gpm-standin and its pages where the build says so
#   package    each .deb depends on what it needs (mouselog on libgpm2,
#              gpm-standin on libvterm0) and ships what a Debian
#              package must, documents compressed by their size; unpacked,
#              gpm-standin replays the shipped session to the programs, who
#              write the lines of sessions/sample.PROGRAM; lintian finds no
#              error or warning. Skipped (status 77) with the reason, once
#              the rest has passed, where lintian is missing, or where
#              gpm-standin cannot make its private /dev (no root, no user
#              namespaces)
set -eu
check=$1 build=$2
if [ -n "${3:-}" ]; then
    echo "SKIP: $3"
    exit 77
fi
build=$(cd "$build" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
skipped=""

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect_files() { # WHAT LISTING FILE...: the listing of WHAT names exactly these files
    what=$1 listing=$2
    shift 2
    printf '%s\n' "$@" | sort > "$scratch/expected"
    sort "$listing" | diff "$scratch/expected" - >&2 || fail "$what: other files than expected"
}

installs_gpm_standin() {
    grep -q '^MOUSELOG_INSTALL_GPM_STANDIN:BOOL=ON$' "$build/CMakeCache.txt"
}

# The name a document has in the package: compressed where its source is
# over 4 kB, as PackageTidy.cmake has it.
packaged() { # DOCUMENT
    if [ "$(wc -c < "$source/$1")" -gt 4096 ]; then echo "$1.gz"; else echo "$1"; fi
}

check_install() {
    DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/mouselog >/dev/null
    (cd "$scratch/root" && find . -type f | sed 's|^\.||') > "$scratch/install.files"
    p=/opt/mouselog
    set -- $p/bin/presslog $p/bin/tracklog $p/share/man/man1/presslog.1 \
        $p/share/man/man1/tracklog.1 $p/share/doc/mouselog/README.md $p/share/doc/mouselog/NEWS.md
    if installs_gpm_standin; then
        set -- "$@" $p/bin/gpm-standin $p/share/man/man1/gpm-standin.1 \
            $p/share/man/man5/gpm-standin-session.5
    fi
    expect_files "cmake --install" "$scratch/install.files" "$@"
    for program in "$scratch/root$p"/bin/*; do
        [ -x "$program" ] || fail "$program is not executable"
    done
}

# The files of the package NAME, and the packages, blank-separated, that
# its Depends must name, as dpkg-shlibdeps names the libraries it links.
check_deb() { # NAME "DEPENDENCY..." FILE...
    name=$1
    deb=$(ls "$scratch/debs/$name"_*.deb) || fail "no package $name"
    for dependency in $2; do
        dpkg-deb -f "$deb" Depends | grep -q -E "(^|, )$dependency( |,|$)" ||
            fail "$name: Depends does not name $dependency: $(dpkg-deb -f "$deb" Depends)"
    done
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' > "$scratch/$name.files"
    shift 2
    expect_files "$(basename "$deb")" "$scratch/$name.files" "$@"
    dpkg -x "$deb" "$scratch/root"
}

# The unpacked gpm-standin replays the shipped session to each unpacked
# program, which writes the lines that sessions/sample.PROGRAM documents.
check_replay() {
    if ! unshare --mount true 2>/dev/null &&
        ! unshare --user --map-root-user --mount true 2>/dev/null; then
        skipped="$skipped gpm-standin needs root or unprivileged user namespaces;"
        return 0
    fi
    for program in presslog tracklog; do
        "$scratch/root/usr/bin/gpm-standin" "$source/sessions/sample.session" \
            "$scratch/root/usr/bin/$program" > "$scratch/$program.out" 2> "$scratch/notes" ||
            fail "the replay to $program: $(cat "$scratch/notes")"
        sed 's/^\[[0-9]*] delta: [-0-9]*s: //' "$scratch/$program.out" > "$scratch/$program.lines"
        sed '/^#/d' "$source/sessions/sample.$program" | diff - "$scratch/$program.lines" >&2 ||
            fail "$program does not write the lines of sessions/sample.$program"
    done
}

check_package() {
    mkdir "$scratch/debs"
    (cd "$scratch/debs" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
    doc=/usr/share/doc/mouselog man=/usr/share/man
    check_deb mouselog libgpm2 /usr/bin/presslog /usr/bin/tracklog \
        $man/man1/presslog.1.gz $man/man1/tracklog.1.gz $doc/copyright $doc/changelog.gz \
        "$doc/$(packaged README.md)" "$doc/$(packaged NEWS.md)"
    if installs_gpm_standin; then
        doc=/usr/share/doc/gpm-standin
        check_deb gpm-standin "libc6 libvterm0" /usr/bin/gpm-standin $man/man1/gpm-standin.1.gz \
            $man/man5/gpm-standin-session.5.gz $doc/copyright $doc/changelog.gz
        check_replay
    fi
    if ! command -v lintian >/dev/null; then
        skipped="$skipped lintian is not installed;"
        return 0
    fi
    # Informational and pedantic tags are shown, not counted. lintian
    # leaves files in TMPDIR behind. Its status, not a pipe's: a package it
    # cannot read fails too.
    TMPDIR=$scratch lintian --pedantic --info --fail-on error,warning "$scratch"/debs/*.deb \
        2> "$scratch/lintian.log" ||
        fail "lintian finds errors or warnings, or cannot read the packages:" \
            "$(cat "$scratch/lintian.log")"
}

case $check in
man-pages)
    for page in "$build"/man/*.[1-9]; do
        warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$page does not render"
        [ -z "$warnings" ] || fail "$page: $warnings"
    done
    ;;
install) check_install ;;
package) check_package ;;
*) fail "unknown check $check" ;;
esac
if [ -n "$skipped" ]; then
    echo "SKIP:$skipped"
    exit 77
fi
