#!/bin/sh
# Compresses a copy of a folder of PNG files with tindrel-cli and prints the
# wall time and the bytes saved.
# Usage: compress_folder.sh TINDREL_CLI FOLDER [JOBS]
set -eu

if [ $# -lt 2 ]; then
    echo "Usage: $0 TINDREL_CLI FOLDER [JOBS]" >&2
    exit 2
fi
cli=$1
source=$2
files=$(find "$source" -type f -iname '*.png' | wc -l)
processors=$(nproc)
jobs=${3:-$(( files < processors ? files : processors ))}
[ "$jobs" -gt 64 ] && jobs=64
[ "$jobs" -lt 1 ] && jobs=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source" "$work/tindrel"
# Copies of read-only pictures would be left as they are.
chmod -R u+w "$work/tindrel"

png_bytes() {
    find "$1" -type f -iname '*.png' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'
}

now() {
    date +%s.%N
}

report() {
    # name, seconds, bytes before, bytes after
    awk -v n="$1" -v t="$2" -v b="$3" -v a="$4" 'BEGIN {
        printf "%-10s %8.2f s  %12d -> %12d bytes  saved %12d (%.2f%%)\n",
               n, t, b, a, b - a, (b > 0 ? 100 * (b - a) / b : 0) }'
}

echo "$files PNG files in $source, $jobs at once"
before=$(png_bytes "$work/tindrel")

start=$(now)
"$cli" compress --no-backup --jobs "$jobs" "$work/tindrel" > /dev/null 2> "$work/errors.txt" || true
tindrel_time=$(awk -v s="$start" -v e="$(now)" 'BEGIN { print e - s }')
report tindrel "$tindrel_time" "$before" "$(png_bytes "$work/tindrel")"
echo "           $(wc -l < "$work/errors.txt") files tindrel-cli could not load"

