#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Rdesk3 needs.
# Skips the work when everything is there already; runs apt-get update once otherwise.
#   install-deps.sh           what `make run` and `make test` need
#   install-deps.sh --clang   clang with its sanitizer and fuzzer runtimes
#                             (`make sanitize`, `make fuzz`)
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-serialport-dev qt6-translations-l10n libqt6sql6-sqlite libsqlite3-dev libqt6opengl6-dev
  libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-liberation
  python3-pyftpdlib python3-aiosmtpd openssl socat poppler-utils libxml2-utils
)
if [ "${1:-}" = "--clang" ]; then
  packages=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
