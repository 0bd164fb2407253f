#!/usr/bin/env bash
# Builds the room-protocol decoder fuzzer with clang (libFuzzer, ASan, UBSan)
# and runs it for a minute (FUZZ_SECONDS to change). Not part of the tests.
#   bench/fuzz/run.sh            -> build/fuzz/fuzz_room_decoders, corpus in build/fuzz/corpus
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-60}"
mkdir -p "$out/corpus"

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
