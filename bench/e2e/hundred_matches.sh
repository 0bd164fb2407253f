#!/usr/bin/env bash
# A hundred online matches between pairs of headless bots on one real
# breakshot-server, then the figures: matches played, any stuck, how each
# ended, whether every match's ledger rows sum to zero (both stakes in, the
# prize or both refunds out) and whether every final table the watching
# device compared agreed with its own replay.
#
#   bench/e2e/hundred_matches.sh [BUILD_DIR]
#
# Settings (environment): MATCHES (100), PARALLEL pairs at once (6),
# TABLE (1), SPEED game time per real second (6), PAIR_TIMEOUT seconds a
# pair may take before it counts as stuck (300), KEEP=1 keeps the work dir.
# Everything runs on 127.0.0.1 with a fresh data dir and a free port; the
# exit status is 0 only when nothing was stuck, every ledger summed to zero
# and every table agreed.
set -u

BUILD=${1:-build}
MATCHES=${MATCHES:-100}
PARALLEL=${PARALLEL:-6}
TABLE=${TABLE:-1}
SPEED=${SPEED:-6}
PAIR_TIMEOUT=${PAIR_TIMEOUT:-300}
GAME="$BUILD/breakshot"
SERVER="$BUILD/breakshot-server"
for exe in "$GAME" "$SERVER"; do
  [[ -x $exe ]] || { echo "hundred_matches: $exe is not built" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "hundred_matches: sqlite3 is needed to read the ledger" >&2; exit 2; }
command -v python3 >/dev/null || { echo "hundred_matches: python3 is needed for the figures" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/breakshot-hundred-XXXXXX")
SERVER_PID=
cleanup() {
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  [[ ${KEEP:-0} == 1 ]] && echo "work dir kept: $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

# The bots play several times faster than a person: the room service's
# per-client rate is raised to match, as the end-to-end tests do; every bot
# is a new account from 127.0.0.1, so the new-accounts-per-address cap is too.
export BREAKSHOT_ROOM_RATE=5000 BREAKSHOT_ROOM_BURST=10000 SDL_AUDIODRIVER=dummy

"$SERVER" --listen 127.0.0.1:0 --data-dir "$WORK/server" --threads 2 \
  --account-creations-per-hour $((4 * MATCHES + 20)) >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
URL=
for _ in $(seq 100); do
  URL=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$WORK/server.log" | head -1)
  [[ -n $URL ]] && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
[[ -n $URL ]] || { echo "hundred_matches: the server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }

# One pair: two fresh accounts search the same table and play one match.
# Pairs running together may meet each other's players; every bot still
# plays exactly one match.
play_pair() {
  local k=$1 dir="$WORK/pair$1" pids=() status=0
  mkdir -p "$dir"
  for side in a b; do
    "$GAME" --headless --bot --server "$URL" --name "p${k}${side}" --table "$TABLE" \
      --data-dir "$WORK/bots" --time-scale "$SPEED" --seed "$((2 * k + ${#side}))" \
      >"$dir/$side.out" 2>"$dir/$side.err" &
    pids+=($!)
  done
  local deadline=$((SECONDS + PAIR_TIMEOUT))
  while kill -0 "${pids[0]}" 2>/dev/null || kill -0 "${pids[1]}" 2>/dev/null; do
    if ((SECONDS > deadline)); then
      kill "${pids[@]}" 2>/dev/null
      echo stuck >"$dir/stuck"
      break
    fi
    sleep 0.5
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  echo "$status" >"$dir/status"
}

PAIRS=$MATCHES
started=$SECONDS
pair_pids=()
for ((k = 1; k <= PAIRS; ++k)); do
  # At most PARALLEL pairs at once (the server is a job of this shell too,
  # so the pairs are counted, not every job).
  while (($(jobs -pr | wc -l) > PARALLEL)); do sleep 0.2; done
  play_pair "$k" &
  pair_pids+=($!)
done
for p in "${pair_pids[@]}"; do wait "$p"; done
elapsed=$((SECONDS - started))

kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
SERVER_PID=

sqlite3 -separator ' ' "$WORK/server/"*.db \
  "SELECT m.match_id, m.state, m.fee, COALESCE(SUM(l.delta), 0), COUNT(l.id)
     FROM matches m LEFT JOIN ledger l ON l.ref = m.match_id GROUP BY m.match_id;" \
  >"$WORK/matches.txt" 2>"$WORK/sqlite.err" ||
  { echo "hundred_matches: the ledger could not be read" >&2; cat "$WORK/sqlite.err" >&2; exit 1; }

python3 - "$WORK" "$PAIRS" "$elapsed" "$TABLE" <<'PY'
import glob, json, os, sys
work, pairs, elapsed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
fee = [0, 25, 50, 100, 250, 500, 1000, 2500, 5000][int(sys.argv[4])]
lines, bad_lines, failed_bots, stuck = {}, 0, 0, 0
for d in sorted(glob.glob(os.path.join(work, "pair*"))):
    k = os.path.basename(d)[4:]
    if os.path.exists(os.path.join(d, "stuck")): stuck += 1
    if open(os.path.join(d, "status")).read().strip() != "0": failed_bots += 1
    for side in "ab":
        name = "p%s%s" % (k, side)
        text = open(os.path.join(d, side + ".out")).read().splitlines()
        try:
            rows = [json.loads(t) for t in text]
        except ValueError:
            bad_lines += 1
            continue
        if len(rows) == 1: lines[name] = rows[0]
        else: bad_lines += 1

digest_off = [n for n, r in lines.items() if not r.get("digests_agreed", False)]
tables_checked = sum(r.get("tables_checked", 0) for r in lines.values())
shots, mismatched, coin_off, left = [], [], [], 0
seen = set()
for name, r in lines.items():
    other = lines.get(r["opponent"])
    if other is None or other["opponent"] != name:
        mismatched.append(name)
        continue
    key = tuple(sorted((name, r["opponent"])))
    if key in seen: continue
    seen.add(key)
    shots.append(r["shots"])
    left += r.get("opponent_left", False) or other.get("opponent_left", False)
    if r["won"] == other["won"] or r["shots"] != other["shots"]: mismatched.append(name)
    for side in (r, other):
        delta = side["coins_after"] - side["coins_before"]
        if delta != (fee if side["won"] else -fee): coin_off.append(side["opponent"])

states, ledger_off, rows = {}, [], 0
for line in open(os.path.join(work, "matches.txt")):
    mid, state, fee, total, count = line.split()
    rows += 1
    states[state] = states.get(state, 0) + 1
    if int(total) != 0 or state == "staked": ledger_off.append(mid)

played = len(seen)
print("matches asked:          %d" % pairs)
print("matches played (both bots reported): %d" % played)
print("bots that failed:       %d" % failed_bots)
print("pairs stuck:            %d" % stuck)
print("match rows on server:   %d  %s" % (rows, " ".join("%s=%d" % kv for kv in sorted(states.items()))))
print("ledgers not summing to zero (or still staked): %d" % len(ledger_off))
print("sides disagreeing on winner or shot count:     %d" % len(mismatched))
print("sides whose coins moved the wrong way:        %d" % len(coin_off))
print("ended by a player leaving: %d" % left)
print("final tables compared:  %d, sides with a table off: %d" % (tables_checked, len(digest_off)))
if shots:
    print("shots per match:        min %d, mean %.1f, max %d" % (min(shots), sum(shots) / len(shots), max(shots)))
print("wall time:              %d s (%.1f s per match with the pairs in parallel)" % (elapsed, elapsed / max(played, 1)))
ok = (stuck == 0 and failed_bots == 0 and bad_lines == 0 and not ledger_off and not mismatched
      and not coin_off and not digest_off and played == pairs and rows >= played)
print("RESULT: %s" % ("ok" if ok else "FAILED"))
sys.exit(0 if ok else 1)
PY
