#!/bin/sh
# Builds Debian's libsndfile as a static library instrumented for libFuzzer
# and AddressSanitizer, so that the wave fuzz target sees into the decoders.
#
# Usage: driver/fuzz-sndfile.sh WORK-DIR
# Then:  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DFELTHAND_FUZZ=ON \
#          -DFELTHAND_FUZZ_SNDFILE=WORK-DIR/prefix
#        cmake --build build-fuzz --target fuzz_wave_source
# Needs deb-src entries for bookworm; WORK-DIR/sources.list is written and
# used in place of the system's lists, which are left alone.
set -eu
work=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$work"
cat > sources.list <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
mkdir -p lists/partial
apt_opts="-o Dir::Etc::SourceList=$work/sources.list \
-o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$work/lists"
# shellcheck disable=SC2086
apt-get $apt_opts update
# shellcheck disable=SC2086
apt-get $apt_opts source --download-only libsndfile
rm -rf src
dpkg-source -x libsndfile_*.dsc src
CC=clang CFLAGS="-fsanitize=fuzzer-no-link,address -g -O1" \
  cmake -S src -B src/build -G Ninja -DBUILD_SHARED_LIBS=OFF \
  -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
  -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF \
  -DCMAKE_INSTALL_PREFIX="$work/prefix"
cmake --build src/build -j1
cmake --install src/build
