#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, ASan, UBSan) and runs each for a
# minute (FUZZ_SECONDS to change). Not part of the tests.
#   bench/fuzz/run.sh                 -> both targets
#   bench/fuzz/run.sh ws_frames       -> the WebSocket frame parser only
#   bench/fuzz/run.sh room_decoders   -> the room-protocol decoders only
# The frame parser's corpus lives in the tree (bench/fuzz/corpus/ws_frames);
# the run adds what it finds to a copy under build/fuzz and merges the new
# inputs back, minimised, when FUZZ_KEEP=1.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-60}"
which="${1:-all}"
mkdir -p "$out/corpus"

if [ "$which" = all ] || [ "$which" = ws_frames ]; then
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -include utility -I"$root" \
    "$here/fuzz_ws_frames.cpp" "$root/server/core/ws_frame_parser.cpp" \
    -o "$out/fuzz_ws_frames"
  mkdir -p "$out/corpus-ws"
  cp -n "$here/corpus/ws_frames/"* "$out/corpus-ws/" 2>/dev/null || true
  "$out/fuzz_ws_frames" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    "$out/corpus-ws" 2>&1 | tail -n 25
  if [ "${FUZZ_KEEP:-0}" = 1 ]; then
    "$out/fuzz_ws_frames" -merge=1 "$here/corpus/ws_frames" "$out/corpus-ws" 2>&1 | tail -n 2
  fi
fi
[ "$which" = all ] || [ "$which" = room_decoders ] || exit 0

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -include utility -I"$root/src" \
  "$here/fuzz_room_decoders.cpp" \
  "$root/src/protocol/content_codec.cpp" \
  "$root/src/protocol/room_frame_codec.cpp" \
  "$root/src/protocol/room_messages.cpp" \
  -o "$out/fuzz_room_decoders"

# A few well-formed seeds: frames a real session sends.
printf '\x01\x11\x01\x00\x00\x00\x00\x00\x00\x00\x05\x06\x02\x00\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00\x00' > "$out/corpus/seed-event"
printf '\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x03\x001.0\x02\x00AB\x02\x00tk\x02\x00AB' > "$out/corpus/seed-hello"
printf '\x03\x05\x00hello' > "$out/corpus/seed-text"

"$out/fuzz_room_decoders" -max_total_time="$seconds" -max_len=9000 -print_final_stats=1 \
  "$out/corpus" 2>&1 | tail -n 25
