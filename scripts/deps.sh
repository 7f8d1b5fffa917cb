#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Sourced by the other scripts; safe to run on its own.
set -euo pipefail

KOV_PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
              libbenchmark-dev libdeflate-dev libzint-dev
              libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei)
# lld: the linker the build uses when present, for link speed (every test
# program links most of the libraries).
KOV_PACKAGES+=(lld)
# Cabinets: libmspack reads them, gcab builds the test cabinets.
KOV_PACKAGES+=(libmspack-dev gcab)
# Dialog pictures: Tahoma, MS Sans Serif and Marlett with the Windows dialog
# faces' metrics, so texts take the room their templates were laid out for.
KOV_PACKAGES+=(fonts-wine)

kov_install_missing() {
  local missing=()
  for p in "${KOV_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then kov_install_missing; fi
