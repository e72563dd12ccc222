#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# hardening.sh CHECK SKIP_BECAUSE PROGRAM...: each program has the hardening
# CHECK names: pie (a position-independent executable), relro, bind_now,
# stack_protector or fortify (calls to the C library's fortified
# functions). Skipped (status 77) with the reason when SKIP_BECAUSE says
# why this build cannot have it.
set -eu
check=$1 skip_because=$2
shift 2
if [ -n "$skip_because" ]; then
    echo "SKIP: $skip_because"
    exit 77
fi
status=0
for program in "$@"; do
    case $check in
    pie) readelf -h "$program" | grep -q 'Type: *DYN' ;;
    relro) readelf -lW "$program" | grep -q 'GNU_RELRO' ;;
    bind_now) readelf -d "$program" | grep -q 'FLAGS.*BIND_NOW' ;;
    stack_protector) nm -D "$program" | grep -q '__stack_chk_fail' ;;
    fortify) nm -D "$program" | grep -q '__printf_chk' ;;
    *) echo "hardening.sh: unknown check $check" >&2; exit 2 ;;
    esac || { echo "FAIL: $program: no $check" >&2; status=1; }
done
exit $status
