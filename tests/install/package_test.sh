#!/usr/bin/env bash
# Builds the Debian package and lists it: its control fields, the libraries it
# depends on, its files (those of the install tree) and lintian's verdict.
#
#   package_test.sh BUILD_DIR RELEASE
set -euo pipefail
build=$1 release=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$scratch/package/tindrel_${release}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb") among: $(ls "$scratch/package")"

info=$(dpkg-deb -I "$deb")
echo "$info"
field() {
    sed -n "s/^ $1: //p" <<<"$info"
}
[[ $(field Package) == tindrel ]] || fail "wrong package name"
[[ $(field Version) == "$release" ]] || fail "wrong version"
[[ $(field Section) == graphics ]] || fail "wrong section"
[[ $(field Maintainer) == "The Tindrel developers <team@tindrel.org>" ]] || fail "wrong maintainer"
[[ -n $(field Description) ]] || fail "no description"
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 'libicu[0-9]' zlib1g libc6; do
    grep -Eq "(^|, )$library" <<<"$depends" || fail "Depends names no $library: $depends"
done

# The package holds exactly the files that an install puts in place.
DESTDIR=$scratch/root cmake --install "$build" --prefix /usr >/dev/null
diff -u <(cd "$scratch/root" && find . ! -type d | sed 's|^\./||' | sort) \
    <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) ||
    fail "the package's files differ from the install tree"

# bash-completion finds the completion of both programs in the package.
contents=$(dpkg-deb -c "$deb")
for program in tindrel tindrel-cli; do
    grep -q " \./usr/share/bash-completion/completions/$program\$" <<<"$contents" ||
        fail "the package has no bash completion for $program"
done

lintian --fail-on error "$deb" || fail "lintian reports errors"
echo "package checked"
