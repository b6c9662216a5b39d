#!/bin/sh
# Peak resident memory of tindrel-cli compressing the largest PNG file of a
# folder (a copy of it), beside the decoded size and the nine encodings.
# Usage: peak_memory.sh TINDREL_CLI FOLDER
set -eu

if [ $# -ne 2 ]; then
    echo "Usage: $0 TINDREL_CLI FOLDER" >&2
    exit 2
fi
cli=$1
largest=$(find "$2" -type f -iname '*.png' -printf '%s %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$largest" "$work/largest.png"

"$cli" info "$work/largest.png" | head -n 4
echo "file: $largest, $(stat -c %s "$work/largest.png") bytes"
/usr/bin/time -v "$cli" compress --no-backup "$work/largest.png" 2> "$work/time.txt"
grep -E 'Maximum resident set size|Elapsed' "$work/time.txt"
