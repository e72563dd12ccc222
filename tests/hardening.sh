#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# hardening.sh CHECK SKIP_BECAUSE PROGRAM...: each program has the hardening
# CHECK names: pie (a position-independent executable), relro, bind_now,
# stack_protector or fortify (calls to the C library's fortified
# functions). Where SKIP_BECAUSE says why this build cannot have it, each
# program must indeed lack it: then the check is skipped (status 77) with
# the reason, and fails where a program has it all the same, for a skip
# that claims what the build does not do hides what it does.
set -eu
check=$1 skip_because=$2
shift 2

# What CHECK reads of PROGRAM, apart from whether it has it: a program that
# cannot be read fails the check, it does not lack the hardening.
shown_of() { # PROGRAM
    case $check in
    pie) readelf -h "$1" ;;
    relro) readelf -lW "$1" ;;
    bind_now) readelf -d "$1" ;;
    stack_protector | fortify) nm -D "$1" ;;
    *) echo "hardening.sh: unknown check $check" >&2; exit 2 ;;
    esac
}

has() { # SHOWN: whether what shown_of shows has the hardening CHECK names
    case $check in
    pie) pattern='Type: *DYN' ;;
    relro) pattern='GNU_RELRO' ;;
    bind_now) pattern='FLAGS.*BIND_NOW' ;;
    stack_protector) pattern='__stack_chk_fail' ;;
    fortify) pattern='__printf_chk' ;;
    esac
    printf '%s\n' "$1" | grep -q "$pattern"
}

status=0
for program in "$@"; do
    shown=$(shown_of "$program")
    if [ -z "$skip_because" ]; then
        has "$shown" || { echo "FAIL: $program: no $check" >&2; status=1; }
    elif has "$shown"; then
        echo "FAIL: $program has $check, though the build skips it: $skip_because" >&2
        status=1
    fi
done
if [ "$status" -eq 0 ] && [ -n "$skip_because" ]; then
    echo "SKIP: $skip_because"
    exit 77
fi
exit $status
