#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tindrel needs, only
# those that are missing, so it is quick and safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  zlib1g-dev libdeflate-dev libzopfli-dev libicu-dev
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
