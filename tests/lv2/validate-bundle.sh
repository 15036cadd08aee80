#!/usr/bin/env bash
# Validates an LV2 bundle's .ttl files against the installed LV2 vocabularies with Debian's lv2_validate (lv2-dev,
# sord_validate from sordi). Fails on any error, and when the validator read none of the bundle's files. lv2_validate
# passes its arguments unquoted, so the files are validated from a copy in a folder whose path has no spaces.
#   tests/lv2/validate-bundle.sh BUNDLE
set -euo pipefail

bundle="${1:?usage: validate-bundle.sh BUNDLE}"

if ! command -v lv2_validate > /dev/null || ! command -v sord_validate > /dev/null; then
    echo "LV2 metadata check: skipped (no lv2_validate or sord_validate: Debian's lv2-dev and sordi)"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
ours=("$bundle"/*.ttl)
[ ${#ours[@]} -gt 0 ] || { echo "no .ttl file in '$bundle'"; exit 1; }
mkdir "$work/bundle" "$work/alone"
cp "${ours[@]}" "$work/bundle/"
: > "$work/alone/empty.ttl"

# How many files the validator reads on its own (the LV2 vocabularies and one empty file), then with the bundle's.
count() { sed -n 's/^Found [0-9]* errors* among \([0-9]*\) files.*/\1/p'; }
specs=$(cd "$work/alone" && lv2_validate empty.ttl 2>&1 | count)
output=$(cd "$work/bundle" && lv2_validate ./*.ttl 2>&1) || true
read=$(printf '%s\n' "$output" | count)

if [ -z "$specs" ] || [ -z "$read" ] || [ $((read - specs + 1)) -ne ${#ours[@]} ]; then
    printf '%s\n' "$output" | tail -n 5
    echo "the validator did not read the bundle's ${#ours[@]} files (read $read, $specs on its own with one file)"
    exit 1
fi

if ! printf '%s\n' "$output" | grep -q '^Found 0 errors'; then
    printf '%s\n' "$output" | grep -v '^Skipping file'
    exit 1
fi

echo "LV2 metadata of $(basename "$bundle"): ${#ours[@]} files, no error ($(printf '%s\n' "$output" | grep '^Found'))"
