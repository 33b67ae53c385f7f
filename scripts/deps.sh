#!/usr/bin/env bash
# Installs the Debian packages ORB needs to build and test, when some are missing.
# As root it runs apt-get itself; otherwise it prints the one line to run.
ORB_PACKAGES="build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev"

orb_missing_packages() {
    local missing=""
    for p in $ORB_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    echo "$missing"
}

orb_install_deps() {
    local missing
    missing=$(orb_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -q $missing >/dev/null 2>&1 || {
            apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null
        } || { echo "apt-get could not install:$missing" >&2; return 1; }
    else
        echo "Some packages are missing. Install them with:" >&2
        echo "  sudo apt-get install -y$missing" >&2
        return 1
    fi
}
