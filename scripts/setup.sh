#!/bin/sh
# Installs the Debian 12 packages that Kolmary needs to build, run and test, unattended.
# Does nothing when they are all present. Runs apt-get as root, or through sudo otherwise.
set -eu

PACKAGES="cmake g++ ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
qt6-multimedia-dev qt6-translations-l10n libqt6sql6-sqlite libsqlite3-dev libicu-dev libcurl4-openssl-dev libxcb1-dev fonts-dejavu-core
fonts-liberation2
xvfb xauth poppler-utils socat python3-aiosmtpd clang-format"
# The test of the program's start on bad database files: a real key into its boxes on the virtual
# display.
PACKAGES="$PACKAGES xdotool"
# The test of the live results page in a real browser (headless).
PACKAGES="$PACKAGES chromium"
# The results uploaded to a web server over SFTP: the tests start OpenSSH's sshd on 127.0.0.1.
PACKAGES="$PACKAGES openssh-server openssh-client"
# The operator tests: the real program on Xvfb driven with real X key and mouse events, and the
# screenshots they take.
PACKAGES="$PACKAGES xdotool imagemagick"
# An event on a PostgreSQL server: libpq to build, and the tests start a private server of their own.
PACKAGES="$PACKAGES libpq-dev postgresql-15"
# The Debian package: its icons drawn from the SVG, and the checks of its desktop file and AppStream data.
PACKAGES="$PACKAGES librsvg2-bin desktop-file-utils appstream"

missing=""
for p in $PACKAGES; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != "installed" ]; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "setup: all packages are installed."
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "setup: missing packages:$missing" >&2
    echo "setup: run this script as root (or install sudo) to install them." >&2
    exit 1
fi

echo "setup: installing$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update
# shellcheck disable=SC2086 # the package list is meant to split into words
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
