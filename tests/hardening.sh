#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# hardening.sh linking PROGRAM...: each is a position-independent executable
#   with full RELRO and a stack protector.
# hardening.sh fortify UNFORTIFIED_BECAUSE PROGRAM...: each calls the C
#   library's fortified functions; skipped (status 77) with the reason when
#   UNFORTIFIED_BECAUSE says why this build cannot.
set -eu
check=$1
shift
if [ "$check" = fortify ]; then
    if [ -n "$1" ]; then
        echo "SKIP: $1"
        exit 77
    fi
    shift
fi
status=0
for program in "$@"; do
    fail() {
        echo "FAIL: $program: $*" >&2
        status=1
    }
    symbols=$(nm -D "$program")
    if [ "$check" = fortify ]; then
        echo "$symbols" | grep -q '__printf_chk' || fail "no fortified calls"
        continue
    fi
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "not position-independent"
    readelf -d "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "not linked with -z now"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "not linked with -z relro"
    echo "$symbols" | grep -q '__stack_chk_fail' || fail "no stack protector"
done
exit $status
