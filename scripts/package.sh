#!/bin/sh
# Builds the release configuration and the Debian package build/release/kolmary_<version>_amd64.deb
# (install it with: sudo apt install ./build/release/kolmary_*_amd64.deb).
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release
cmake --build --preset release --target package
ls build/release/kolmary_*_amd64.deb
