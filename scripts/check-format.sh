#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says:
#   scripts/check-format.sh            every tracked source (the changed ones among them)
#   scripts/check-format.sh --changed  only the sources changed against HEAD, tracked or new
# Lay a file out with `clang-format -i FILE`. The files are laid out by clang-format 14 (Debian 12's); another
# version breaks some lines differently, so there the check skips with a printed line.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format > /dev/null; then
    echo "layout check: skipped (no clang-format)"
    exit 0
fi

version=$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != "14" ]; then
    echo "layout check: skipped (clang-format $version; the sources are laid out by 14)"
    exit 0
fi

sources=(src tools tests bench fuzz)

if [ "${1:-}" = "--changed" ]; then
    mapfile -t files < <( (git diff --name-only HEAD -- "${sources[@]}"; \
                           git ls-files --others --exclude-standard -- "${sources[@]}") \
                         | grep -E '\.(cpp|h)$' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
    mapfile -t files < <(git ls-files -- "${sources[@]}" | grep -E '\.(cpp|h)$')
fi

if [ ${#files[@]} -eq 0 ]; then
    echo "layout check: no sources to check"
    exit 0
fi

if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "layout check: the files above are not laid out as .clang-format says (clang-format -i FILE)" >&2
    exit 1
fi

echo "layout check: ${#files[@]} sources laid out as .clang-format says"
