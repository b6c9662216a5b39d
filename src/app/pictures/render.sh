#!/usr/bin/env bash
# Renders the program icon and the speed-button strips from their SVG sources
# and shrinks the PNGs with our own compressor. The window program only loads
# the PNGs (there is no SVG support at run time), so run this after editing
# any SVG here and commit both:
#
#   TINDREL_CLI=/path/to/tindrel-cli src/app/pictures/render.sh
#
# TINDREL_CLI defaults to build/src/cli/tindrel-cli, relative to the
# repository root. rsvg-convert comes from librsvg2-bin, installed with
# apt-get when missing (needs root).
set -euo pipefail

pictures_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$pictures_dir/../../.."
pictures=src/app/pictures
cli=${TINDREL_CLI:-build/src/cli/tindrel-cli}

icon_sizes=(16 24 32 48 64 128 256)
buttons=(add delete cleanup savings about)

ensure_rsvg_convert() {
    command -v rsvg-convert >/dev/null && return
    if [[ $(id -u) -ne 0 ]]; then
        echo "rsvg-convert is missing: install librsvg2-bin as root" >&2
        exit 1
    fi
    apt-get install -y librsvg2-bin || { apt-get update && apt-get install -y librsvg2-bin; }
}

render_icon() {
    local size
    for size in "${icon_sizes[@]}"; do
        rsvg-convert -w "$size" -h "$size" "$pictures/tindrel.svg" -o "$pictures/tindrel-$size.png"
    done
}

# Each button SVG is already a 60x20 strip of its three frames; the @2x and
# @3x strips are drawn from it for screens of that pixel ratio.
button_scales=(1 2 3)

strip_name() {
    if [[ $2 -eq 1 ]]; then echo "$pictures/$1.png"; else echo "$pictures/$1@$2x.png"; fi
}

render_buttons() {
    local name scale
    for name in "${buttons[@]}"; do
        for scale in "${button_scales[@]}"; do
            rsvg-convert -w $((60 * scale)) -h $((20 * scale)) "$pictures/$name.svg" \
                -o "$(strip_name "$name" "$scale")"
        done
    done
}

rendered_files() {
    local size name
    for size in "${icon_sizes[@]}"; do
        echo "$pictures/tindrel-$size.png"
    done
    for name in "${buttons[@]}"; do
        for scale in "${button_scales[@]}"; do
            strip_name "$name" "$scale"
        done
    done
}

ensure_rsvg_convert
if [[ ! -x $cli ]]; then
    echo "$cli not found: build the tindrel-cli target or set TINDREL_CLI" >&2
    exit 1
fi
render_icon
render_buttons
mapfile -t files < <(rendered_files)
"$cli" compress --no-backup "${files[@]}"
