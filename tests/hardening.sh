#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# hardening.sh PROGRAM...: each is a position-independent executable with
# full RELRO, fortified calls and a stack protector.
set -eu
status=0
for program in "$@"; do
    fail() {
        echo "FAIL: $program: $*" >&2
        status=1
    }
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "not position-independent"
    readelf -d "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "not linked with -z now"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "not linked with -z relro"
    symbols=$(nm -D "$program")
    echo "$symbols" | grep -q '__printf_chk' || fail "no fortified calls"
    echo "$symbols" | grep -q '__stack_chk_fail' || fail "no stack protector"
done
exit $status
