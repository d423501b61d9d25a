#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls2 qml-module-qtquick-templates2 qml-module-qtqml-models2
  qml-module-qtgraphicaleffects
  qml-module-qttest qml-module-qt-labs-platform
  qtbase5-private-dev qtdeclarative5-private-dev qml-module-qtquick-shapes
  zlib1g-dev libarchive-dev libbz2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev openssl python3-aiosmtpd
  xvfb xauth tar gzip bzip2 python3
  openbox clang-format
  clang libclang-rt-dev llvm
  qml-module-qt-labs-platform
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet; refresh them once before installing.
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ] || \
   ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
