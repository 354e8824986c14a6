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
# ThreadSanitizer, in a second tree that builds only the small test programs
# of the threaded parts (each links its own layer and what lies below it).
# Every thread the program starts, and the test that runs it here:
#   kit engine's pump and dispatch threads, test servers' threads, loopback peers   test_BoreaApi
#   music thread, folder disc feeder on the loopback mixer                          test_music
#   session service thread (ENet), transport receive and discovery threads,
#   fault relay, rider-state slots, the session clock                               test_net
#   game directory's host and browse threads, the game list's store                 test_directory
#   all of the kit's and the game directory's threads under every fault, at once    trelk_kitsoak
#   reapers of started programs (joystick settings, web pages), folder disc feeder,
#   audio device, movie decoder (and its library's threads), sounds on the mixer    test_os_threads
# Not here: the ping baseline's echo thread (a benchmark's only), and the game's
# handlers called on the receive thread (their queue is tested in test_game).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTRELK_TSAN=ON -DTRELK_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_BoreaApi test_music test_net test_directory test_os_threads \
  trelk_kitsoak
# Races inside the machine's uninstrumented sound server client are let off (scripts/tsan-music.supp).
tsan="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-music.supp"
for t in test_BoreaApi test_music test_net test_directory test_os_threads; do
  TSAN_OPTIONS="$tsan" "build-tsan/$t" --gtest_brief=1
done
# One cycle of the kit's soak: every fault mode, several callers, the game's
# directory threads, all on the kit's engine at once (statuses are not judged here).
TSAN_OPTIONS="$tsan" build-tsan/trelk_kitsoak --seconds 1 --quiet --lenient
# A two-player race across processes, each headless player's game and
# session threads under ThreadSanitizer (about a minute).
cmake --build build-tsan -j"$(nproc)" --target trelk_netpeer test_netpeer
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ./test_netpeer \
  --gtest_filter='NetPeerRace.TwoPlayersRaceThreeLapsToTheSameResults' --gtest_brief=1)
