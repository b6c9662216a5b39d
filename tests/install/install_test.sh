#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree: every file in
# its place and nothing else, the desktop entry and the metadata accepted by
# their validators, the installed tindrel-cli compressing a file, and the
# installed language files found through the window's own lookup.
#
#   install_test.sh BUILD_DIR SOURCE_DIR LANGUAGE_LOOKUP PNGSUITE_DIR RELEASE
set -euo pipefail
build=$1 source=$2 lookup=$3 pngsuite=$4 release=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The installed tindrel-cli is run on a PngSuite file: without the images the
# check cannot be made, which fails rather than passing over it.
[[ -f $pngsuite/z00n2c08.png ]] || fail "PngSuite images are missing: no z00n2c08.png in $pngsuite"

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

expected_files() {
    local size file
    echo usr/bin/tindrel
    echo usr/bin/tindrel-cli
    for file in "$source"/src/framework/Languages/*.ini; do
        echo "usr/share/tindrel/Languages/${file##*/}"
    done
    echo usr/share/applications/tindrel.desktop
    echo usr/share/metainfo/org.tindrel.Tindrel.metainfo.xml
    for size in 16 24 32 48 64 128 256; do
        echo "usr/share/icons/hicolor/${size}x$size/apps/tindrel.png"
    done
    echo usr/share/icons/hicolor/scalable/apps/tindrel.svg
    echo usr/share/bash-completion/completions/tindrel
    echo usr/share/bash-completion/completions/tindrel-cli
    echo usr/share/man/man1/tindrel.1.gz
    echo usr/share/man/man1/tindrel-cli.1.gz
    echo usr/share/doc/tindrel/copyright
    echo usr/share/doc/tindrel/changelog.gz
}
diff -u <(expected_files | sort) <(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) ||
    fail "the installed files differ from the expected ones"

for program in tindrel tindrel-cli; do
    [[ -x $root/usr/bin/$program ]] || fail "$program is not executable"
done

# The completion is for the installed programs, under their own names.
for program in tindrel tindrel-cli; do
    grep -q "^ *complete -F _[a-z_]* $program\$" "$root/usr/share/bash-completion/completions/$program" ||
        fail "the completion file of $program does not complete $program"
done

# Each icon is drawn at the size its folder names.
for icon in "$root"/usr/share/icons/hicolor/*x*/apps/tindrel.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file "$icon" | grep -q "PNG image data, ${size%x*} x ${size#*x}," ||
        fail "$icon is not $size: $(file -b "$icon")"
done
file -b "$root/usr/share/icons/hicolor/scalable/apps/tindrel.svg" | grep -q SVG ||
    fail "the scalable icon is not an SVG drawing"

desktop-file-validate "$root/usr/share/applications/tindrel.desktop" ||
    fail "desktop-file-validate refused the desktop entry"
grep -qx 'Exec=tindrel %F' "$root/usr/share/applications/tindrel.desktop" ||
    fail "the desktop entry does not hand its files to tindrel"
grep -qx 'MimeType=image/png;' "$root/usr/share/applications/tindrel.desktop" ||
    fail "the desktop entry does not open PNG files"
metainfo=$root/usr/share/metainfo/org.tindrel.Tindrel.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metadata"
appstreamcli validate-tree --no-net "$root/usr" || fail "appstreamcli refused the installed tree"

# The release in the metadata and the manual pages is the version being built.
grep -q "<release version=\"$release\"" "$metainfo" || fail "the metadata lacks release $release"
for page in tindrel tindrel-cli; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .*\"Tindrel $release\"" ||
        fail "the manual page of $page is not for Tindrel $release"
done

# The installed tindrel-cli compresses a copy of a PngSuite file stored without
# deflate, which every level makes smaller, and keeps a backup.
# The copy gets a write bit: the shared images are read-only, and a read-only
# picture is left as it is.
cp "$pngsuite/z00n2c08.png" "$scratch/picture.png"
chmod u+w "$scratch/picture.png"
"$root/usr/bin/tindrel-cli" compress "$scratch/picture.png" >/dev/null ||
    fail "the installed tindrel-cli failed"
cmp -s "$pngsuite/z00n2c08.png" "$scratch/picture.png.bak" || fail "no backup of the original"
(($(stat -c %s "$scratch/picture.png") < $(stat -c %s "$scratch/picture.png.bak"))) ||
    fail "the compressed file is not smaller"
"$root/usr/bin/tindrel-cli" info "$scratch/picture.png" >/dev/null ||
    fail "the compressed file does not load"

# A program in the installed bin folder, with no language files beside it, finds
# the installed German file through the window's lookup.
caption=$(sed -n 's/^InfoLabel\.Caption=//p' "$source/src/framework/Languages/0407.ini" | tr -d '\r')
[[ -n $caption ]] || fail "the German file has no InfoLabel.Caption"
cp "$lookup" "$root/usr/bin/"
LC_ALL=de_DE.UTF-8 "$root/usr/bin/$(basename "$lookup")" TTindrelMainForm InfoLabel.Caption "$caption" ||
    fail "the installed program does not read its German texts"

echo "install tree checked"
