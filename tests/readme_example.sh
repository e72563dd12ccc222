#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# readme_example.sh README GPM_STANDIN [SKIP_BECAUSE]: the README's test of a
# program runs as written, with this build's gpm-standin first on the PATH,
# and passes. Skipped (status 77) with the reason where SKIP_BECAUSE says
# why this build cannot, where vim is missing, or where gpm-standin cannot
# make its private /dev.
set -eu
readme=$1 standin=$2
if [ -n "${3:-}" ]; then
    echo "SKIP: $3"
    exit 77
fi
command -v vim >/dev/null || { echo "SKIP: vim is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s "$standin" "$scratch/bin/gpm-standin"
# The indented lines from the one that writes notes.txt to the one that
# says "passed", without their indent.
sed -n "/^    printf 'one/,/&& echo passed\$/s/^    //p" "$readme" > "$scratch/example"
grep -q 'echo passed$' "$scratch/example" || { echo "FAIL: no example found in $readme" >&2; exit 1; }
cd "$scratch"
status=0
said=$(PATH="$scratch/bin:$PATH" sh example 2>&1) || status=$?
case $said in
*"cannot enter a mount namespace"*) echo "SKIP: $said"; exit 77 ;;
esac
[ "$status" -eq 0 ] && [ "$(echo "$said" | tail -n 1)" = passed ] ||
    { echo "FAIL: status $status, and it said:" >&2; echo "$said" >&2; exit 1; }
echo "the README's example passed"
