#!/usr/bin/env bash
# Set-up, build and runs of beadcast on a Debian 12 machine.
#   ./dev.sh run    install what is missing, build, convert the example series in examples/
#   ./dev.sh test   the same set-up, then every test
#   ./dev.sh build  the set-up and the build alone
#   ./dev.sh pictures  render the example series with POV-Ray and, converted, with PyMOL and in
#                      beadcast-view's page with the solvent off (docs/*.png)
#   ./dev.sh view [OUT]  NGL for the page, then beadcast-view OUT (default examples/out, after ./dev.sh run)
# Robustness checks, each in its own build folder:
#   ./dev.sh sanitize  every test but the page's in Firefox and through a socket, built with
#                      AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)
#   ./dev.sh fuzz      each libFuzzer target for FUZZ_SECONDS (default 60) under both (build-fuzz)
#   ./dev.sh valgrind  an end-to-end conversion under valgrind memcheck (build-valgrind)
# Speed:
#   ./dev.sh bench [BEADS ...]  the conversion benchmark, bench/run, on the build in build/
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake g++ make patch python3-mdanalysis libdeflate-dev libzstd-dev)
test_packages=(googletest libgtest-dev libgmock-dev gromacs python3-mdtraj python3-pymol tcl povray povray-includes gzip zstd strace man-db parallel)
picture_packages=(python3-pymol povray povray-includes)
fuzz_packages=(clang-14 libclang-rt-14-dev)
valgrind_packages=(valgrind)
bench_packages=(time python3 libbenchmark-dev zlib1g-dev gzip zstd)
web_packages=(chromium firefox-esr xvfb ffmpeg)
fuzz_targets=(scene_reader record_scanner scene_number index_reader type_groups keyword_lookup command_line xtc_compression structure_lines)

# Any sanitizer report ends the program at once with an abort, so no test can pass over one.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing Debian packages: ${missing[*]}" >&2
            echo "Have them installed as root (apt-get install ${missing[*]}) and run this again, or build" >&2
            echo "without this script once the build's packages are there: cmake -S . -B build && cmake --build build" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Node and npm for the page's packages: Debian's nodejs and npm only where the commands are missing,
# since a node from elsewhere that brings its own npm conflicts with Debian's npm package.
install_node() {
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        install_missing nodejs npm
    fi
}

# NGL and puppeteer-core from the npm registry, as the lock file pins them. puppeteer-core drives
# the machine's Chromium and fetches no browser; no package's install script runs. A stamp of the
# lock file installed skips npm ci while the lock file stays as it was.
npm_setup() {
    install_node
    if ! cmp -s viewers/web/package-lock.json viewers/web/node_modules/.beadcast-installed-lock; then
        (cd viewers/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
        cp viewers/web/package-lock.json viewers/web/node_modules/.beadcast-installed-lock
    fi
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build build -j "$(nproc)"
}

# Runs every fuzz target for FUZZ_SECONDS, as many at a time as there are cores. New inputs go to
# build-fuzz/corpus (the seeds in fuzz/corpus stay as they are); an input that fails is kept in
# build-fuzz/crashes and fails the run.
fuzz() {
    local seconds="${FUZZ_SECONDS:-60}" target failed=0 running=0
    local out=build-fuzz/runs
    rm -rf "$out" build-fuzz/crashes
    mkdir -p "$out" build-fuzz/crashes
    for target in "${fuzz_targets[@]}"; do
        mkdir -p "build-fuzz/corpus/$target"
        local inputs=("build-fuzz/corpus/$target" "fuzz/corpus/$target")
        [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
        local dictionary=()
        [ -f "fuzz/$target.dict" ] && dictionary=("-dict=fuzz/$target.dict")
        (
            if "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
                -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" "${dictionary[@]}" \
                "${inputs[@]}" >"$out/$target.log" 2>&1; then
                touch "$out/$target.passed"
            fi
        ) &
        running=$((running + 1))
        if [ "$running" -ge "$(nproc)" ]; then
            wait -n || true
            running=$((running - 1))
        fi
    done
    wait
    for target in "${fuzz_targets[@]}"; do
        if [ -f "$out/$target.passed" ]; then
            echo "fuzz $target: $(grep -m1 -E '^#[0-9]+[[:space:]]+DONE' "$out/$target.log" || echo done)"
        else
            failed=1
            echo "fuzz $target FAILED; its log, build-fuzz/runs/$target.log, ends with:"
            tail -n 40 "$out/$target.log"
        fi
    done
    if compgen -G "build-fuzz/crashes/*" >/dev/null; then
        echo "Inputs that failed (add each to fuzz/regressions/TARGET/ once fixed):"
        ls -l build-fuzz/crashes
        failed=1
    fi
    return "$failed"
}

# What a test build needs: its packages, Chromium and Firefox (on Xvfb) for the page's tests and the
# page's npm packages.
test_setup() {
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}"
    npm_setup
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}"
    build -DBEADCAST_BUILD_TESTS=OFF
    cd examples
    ../build/src/app/beadcast -o out -id 1001 -b 1 -e 4 -j 1000
    cd ..
    echo
    echo "Wrote examples/out.gro and examples/out.xtc"
    # NGL for beadcast-view's page where npm is already there; ./dev.sh view installs Node first.
    if command -v npm >/dev/null && npm_setup >/dev/null; then
        echo "Watch them in a web browser: viewers/beadcast-view examples/out"
    else
        echo "Watch them in a web browser: ./dev.sh view examples/out (it installs Node and NGL first)"
    fi
    ;;
test)
    test_setup
    build -DBEADCAST_BUILD_TESTS=ON
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
build)
    test_setup
    build -DBEADCAST_BUILD_TESTS=ON
    ;;
view)
    # The page needs NGL only; beadcast-view itself is Python's standard library.
    npm_setup
    exec viewers/beadcast-view "${2:-examples/out}"
    ;;
pictures)
    # The first scene of the example as POV-Ray draws it, and the same frame converted, as PyMOL
    # draws it with viewers/beadcast.pml from the scene's camera, and as beadcast-view's page
    # shows it in headless Chromium with the Blue solvent (residue 5) switched off. All without a
    # display.
    install_missing "${build_packages[@]}" "${picture_packages[@]}" "${web_packages[@]}"
    npm_setup
    build -DBEADCAST_BUILD_TESTS=OFF
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp examples/tarsel.1001.con.*.pov "$work"
    (cd "$work" && "$OLDPWD/build/src/app/beadcast" -o example -id 1001 -b 1 -e 4 -j 1000 >/dev/null)
    scene="$work/tarsel.1001.con.1000000.pov"
    povray +I"$scene" +Odocs/example-povray.png +W640 +H480 +A0.3 -D -P +WT4 >"$work/povray.log" 2>&1 || {
        tail -n 30 "$work/povray.log"
        exit 1
    }
    BEADCAST_SCENE="$scene" BEADCAST_PICTURE=docs/example-pymol.png env PATH=/usr/bin:/bin HOME="$work" \
        /usr/bin/python3 -m pymol -cq "$work/example.gro" "$work/example.xtc" viewers/beadcast.pml \
        docs/pymol_picture.py >"$work/pymol.log" 2>&1
    if grep -iE 'parse error|warning:|error:|traceback' "$work/povray.log" "$work/pymol.log"; then
        exit 1
    fi
    node docs/page_picture.mjs "$work/example" docs/example-page.png 5
    echo "Wrote docs/example-povray.png, docs/example-pymol.png and docs/example-page.png"
    ;;
sanitize)
    test_setup
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEADCAST_SANITIZE=ON -DBEADCAST_BUILD_TESTS=ON >/dev/null
    cmake --build build-asan -j "$(nproc)"
    # The page's tests in Firefox and through a Unix socket convert the very series that web.page
    # and web.outputs convert in Chromium; only the browser and the way to the server differ, and
    # neither is C++. Under the sanitizers they would run no line of ours that those do not, so
    # they run in ./dev.sh test alone.
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -E '^web[.][a-z]+[.](firefox|socket)$'
    ;;
fuzz)
    install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
        -DCMAKE_CXX_COMPILER=clang++-14 -DBEADCAST_FUZZ=ON -DBEADCAST_BUILD_TESTS=OFF >/dev/null
    cmake --build build-fuzz -j "$(nproc)" --target "${fuzz_targets[@]/#/fuzz_}"
    # The seeds and every input that once failed, each once, before any fuzzing.
    ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)"
    fuzz
    ;;
valgrind)
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${valgrind_packages[@]}"
    cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEADCAST_BUILD_TESTS=ON -DBEADCAST_WEB_TESTS=OFF -DBEADCAST_VALGRIND=ON >/dev/null
    cmake --build build-valgrind -j "$(nproc)" --target beadcast beadcast-make-scenes
    ctest --test-dir build-valgrind --output-on-failure -R '^e2e[.]Memcheck$'
    ;;
bench)
    install_missing "${build_packages[@]}" "${bench_packages[@]}"
    shift
    bench/run "$@"
    ;;
*)
    echo "usage: ./dev.sh run | test | build | view [OUT] | pictures | sanitize | fuzz | valgrind | bench" >&2
    exit 2
    ;;
esac
