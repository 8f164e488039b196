#!/usr/bin/env bash
# Set-up, build and runs of beadcast on a Debian 12 machine.
#   ./dev.sh run    install what is missing, build, convert the example series in examples/
#   ./dev.sh test   the same set-up, then every test
#   ./dev.sh build  the set-up and the build alone
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake g++ make python3-mdanalysis)
test_packages=(googletest libgtest-dev libgmock-dev gromacs python3-mdtraj python3-pymol)

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build build -j "$(nproc)"
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}"
    build -DBEADCAST_BUILD_TESTS=OFF
    cd examples
    ../build/src/app/beadcast -o out -id 1001 -b 1 -e 4 -j 1000
    echo
    echo "Wrote examples/out.gro and examples/out.xtc"
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    build -DBEADCAST_BUILD_TESTS=ON
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
build)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    build -DBEADCAST_BUILD_TESTS=ON
    ;;
*)
    echo "usage: ./dev.sh run | test | build" >&2
    exit 2
    ;;
esac
