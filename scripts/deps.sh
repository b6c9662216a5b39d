#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tindrel needs, only
# those that are missing, and fetches the pinned libdeflate source, so it is
# quick and safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  zlib1g-dev libzopfli-dev libicu-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libgtest-dev libpng-dev libbenchmark-dev
  clang libclang-rt-14-dev
  desktop-file-utils appstream lintian dpkg-dev file man-db bsdextrautils
  parallel python3-pil bash-completion dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Strong and max deflate with one libdeflate everywhere, built from source into
# the program, so that every build writes the same bytes. Debian 12 ships an
# older release; the source comes from Debian 13's archive through the mirror
# this system's apt already uses, with a private sources list and apt state,
# so the system's own apt configuration stays as it is.
# The version and hash are pinned once, where the build checks them.
repo="$(cd "$(dirname "$0")/.." && pwd)"
pinned() { sed -n "s/^set($1 \\(.*\\))\$/\\1/p" "$repo/cmake/TindrelLibdeflate.cmake"; }
libdeflate_version="$(pinned TINDREL_LIBDEFLATE_VERSION)"
libdeflate_sha256="$(pinned TINDREL_LIBDEFLATE_SHA256)"
libdeflate_tarball="libdeflate_${libdeflate_version}.orig.tar.gz"
deps_dir="$repo/.cache/deps"

tarball_checked() {
  [[ -f "$deps_dir/$libdeflate_tarball" ]] &&
    echo "$libdeflate_sha256  $deps_dir/$libdeflate_tarball" | sha256sum --check --status
}

fetch_libdeflate() {
  local mirror apt_dir uris listed
  mirror="$(apt-get indextargets --format '$(REPO_URI) $(LABEL)' | awk '$2 == "Debian" { print $1; exit }')"
  if [[ -z "$mirror" ]]; then
    echo "No Debian mirror found in the system's apt sources to fetch libdeflate from." >&2
    return 1
  fi
  apt_dir="$(mktemp -d)"
  trap 'rm -rf "$apt_dir"' RETURN
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  touch "$apt_dir/status"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" \
    > "$apt_dir/sources.list"
  local options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::State::status=$apt_dir/status" -o APT::Sandbox::User=root
  )
  apt-get "${options[@]}" -qq update
  # The source index must name the pinned tarball with the pinned hash.
  uris="$(apt-get "${options[@]}" source --print-uris libdeflate)"
  listed="$(awk -v name="$libdeflate_tarball" '$2 == name { print $4 }' <<<"$uris")"
  if [[ "$listed" != "SHA256:$libdeflate_sha256" ]]; then
    echo "Debian 13's source index lists no $libdeflate_tarball with SHA-256 $libdeflate_sha256." >&2
    return 1
  fi
  mkdir -p "$deps_dir"
  # Only the upstream tarball is needed: a mirror may lack Debian's own
  # files, and apt then exits non-zero, so the checked tarball decides.
  (cd "$deps_dir" && apt-get "${options[@]}" -qq source --download-only libdeflate >/dev/null 2>&1) ||
    true
  rm -f "$deps_dir"/libdeflate_*.dsc "$deps_dir"/libdeflate_*.debian.tar.*
}

if ! tarball_checked; then
  echo "Fetching the source of libdeflate $libdeflate_version"
  fetch_libdeflate || true
  if ! tarball_checked; then
    echo "Could not fetch $libdeflate_tarball with SHA-256 $libdeflate_sha256 into $deps_dir." >&2
    exit 1
  fi
fi
