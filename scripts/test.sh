#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/check-layers.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTRELK_SANITIZE=ON -DTRELK_BENCH=ON -DTRELK_WERROR=ON >/dev/null
cmake --build build-test -j"$(nproc)"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks are checked at each test program's exit; only the machine's own
# libraries are let off (scripts/lsan.supp), never our code.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
# The set-up dialog's GTK test runs on a virtual X server, and fails there
# rather than skip when it cannot open it. SDL still draws off screen.
export TRELK_REQUIRE_DISPLAY=1
xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 300
# The online kit's threads under ThreadSanitizer, in a second tree that builds
# only the kit's tests (they link the kit and os/ alone) and the music thread's.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTRELK_TSAN=ON -DTRELK_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_BoreaApi test_music
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/test_BoreaApi --gtest_brief=1
# The music thread, with a fake disc and with a folder disc on the loopback mixer.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=scripts/tsan-music.supp \
  build-tsan/test_music --gtest_brief=1
# The network's rider-state slots and the transport's receive threads on ENet (linked with the net layer alone).
cmake --build build-tsan -j"$(nproc)" --target test_net
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_net --gtest_filter='RiderStateSlots*:Transport*:NetGameSession*:GameMessages*' --gtest_brief=1
# The game directory's host and browse threads and the game list's store, on the test directory servers.
cmake --build build-tsan -j"$(nproc)" --target test_directory
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_directory --gtest_brief=1
# A two-player race across processes, each headless player's game and
# session threads under ThreadSanitizer (about a minute).
cmake --build build-tsan -j"$(nproc)" --target trelk_netpeer test_netpeer
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ./test_netpeer \
  --gtest_filter='NetPeerRace.TwoPlayersRaceThreeLapsToTheSameResults' --gtest_brief=1)
