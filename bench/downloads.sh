#!/usr/bin/env bash
# Download speed and memory: screenshots and a package from a local server.
#
# A server on 127.0.0.1 (tests/tools/bench_server.cpp) answers every request
# after a fixed latency. Each case runs feedsmith beside curl fetching the same
# addresses in the same run, several times, and prints the median wall-time
# ratio and feedsmith's peak resident memory:
#   - 50 and 200 screenshots (1284 x 2778 PNG) at 100 ms latency against
#     `curl -Z --parallel-max 50`, as many transfers at once as feedsmith runs
#     (targets: 1.5x and 1.2x), and against `curl -Z --parallel-max 16`;
#   - importing a 1 GiB package by address with no latency against
#     `curl -s -o /dev/null` of it, and against `curl -s | openssl dgst -sha256`
#     (the transfer and the digest every import needs; hold 0.68x).
#
#   bench/downloads.sh [runs]      (default 5; builds the release preset first; FEEDSMITH_BIN runs another build)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
runs=${1:-5}

bench_needs /usr/bin/time
bench_needs curl
bench_build feedsmith feedsmith-bench-server feedsmith-example-ipa
bin=${FEEDSMITH_BIN:-$PWD/build/release/feedsmith}
server_bin=$PWD/build/release/tests/feedsmith-bench-server
work=$PWD/build/bench-downloads
mkdir -p "$work/shots" "$work/packages"
cd "$work"
export NO_PROXY=127.0.0.1

echo "making files in $work ..."
[ -f example.ipa ] || "$PWD/../release/tests/feedsmith-example-ipa" example.ipa
if [ ! -f shots/0.png ]; then
  # A screenshot-sized image that compresses the way screenshots do: flat areas and some detail.
  python3 - <<'PY'
import random, struct, zlib
w, h = 1284, 2778
random.seed(1)
rows = []
for y in range(h):
    band = (y // 64) % 4
    if band == 3:
        row = bytes(random.getrandbits(8) for _ in range(w * 3))
    else:
        row = bytes([(x * 7 + y) & 0xff for x in range(w)] * 3)
    rows.append(b"\x00" + row)
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
open("shots/0.png", "wb").write(png)
PY
  for i in $(seq 1 199); do cp shots/0.png "shots/$i.png"; done
fi
if [ ! -f packages/large.ipa ]; then
  rm -rf stage && mkdir -p stage/Payload/Bench.app
  bench_info_plist com.example.bench 1.0 1 > stage/Payload/Bench.app/Info.plist
  head -c $((4 * 1024 * 1024)) /dev/urandom > stage/Payload/Bench.app/Bench
  head -c $((1020 * 1024 * 1024)) /dev/urandom > stage/Payload/Bench.app/Payload.bin
  (cd stage && zip -q -X -0 ../packages/large.ipa Payload/Bench.app/Info.plist Payload/Bench.app/Bench \
                                              Payload/Bench.app/Payload.bin)
  rm -rf stage
fi

servers=()
trap 'for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
# start_server FOLDER LATENCY_MS -> sets $port
start_server() {
  rm -f port.txt
  "$server_bin" "$1" "$2" > port.txt &
  servers+=("$!")
  for _ in $(seq 100); do [ -s port.txt ] && break; sleep 0.05; done
  read -r port < port.txt
}
start_server shots 100; shots_port=$port
start_server packages 0; package_port=$port

seconds() { /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }; }

# report NAME OURS_TIMES THEIRS_TIMES RSS_KIB_LIST [THEIRS2_TIMES NAME2]
report() {
  local name=$1 ours=$2 theirs=$3 rss=$4 theirs2=${5:-} name2=${6:-}
  local m_ours m_theirs m_rss
  m_ours=$(tr ' ' '\n' <<<"$ours" | grep . | median)
  m_theirs=$(tr ' ' '\n' <<<"$theirs" | grep . | median)
  m_rss=$(tr ' ' '\n' <<<"$rss" | grep . | bench_largest)
  printf '%-18s feedsmith %6.2fs  %-25s %6.2fs  ratio %5.2f' "$name" "$m_ours" "$baseline_name" "$m_theirs" \
    "$(bench_ratio "$m_ours" "$m_theirs")"
  if [ -n "$theirs2" ]; then
    local m2
    m2=$(tr ' ' '\n' <<<"$theirs2" | grep . | median)
    printf '  %s %6.2fs ratio %5.2f' "$name2" "$m2" \
      "$(bench_ratio "$m_ours" "$m2")"
  fi
  printf '  peak RSS %6.1f MiB\n' "$(bench_mib "$m_rss")"
}

bench_screenshots() {
  local count=$1 ours="" theirs="" theirs16="" rss="" shots=() fetch=()
  for i in $(seq 0 $((count - 1))); do
    shots+=(--app-screenshots "http://127.0.0.1:$shots_port/$i.png")
    fetch+=(-o /dev/null "http://127.0.0.1:$shots_port/$i.png")
  done
  for _ in $(seq "$runs"); do
    rm -f out.json
    seconds "$bin" new --ipa example.ipa -o out.json --app-tint-color 112233 \
      --version-download-url https://example.com/x.ipa "${shots[@]}"
    read -r secs kib < time.txt; ours+=" $secs"; rss+=" $kib"
    seconds curl -s -Z --parallel-max 50 "${fetch[@]}"; read -r secs _ < time.txt; theirs+=" $secs"
    seconds curl -s -Z --parallel-max 16 "${fetch[@]}"; read -r secs _ < time.txt; theirs16+=" $secs"
  done
  baseline_name="curl -Z --parallel-max 50"
  report "$count screenshots" "$ours" "$theirs" "$rss" "$theirs16" "curl -Z --parallel-max 16"
}

bench_package() {
  local ours="" theirs="" hashed="" rss="" url="http://127.0.0.1:$package_port/large.ipa"
  for _ in $(seq "$runs"); do
    rm -f out.json
    seconds "$bin" new --ipa "$url" -o out.json --app-tint-color 112233
    read -r secs kib < time.txt; ours+=" $secs"; rss+=" $kib"
    seconds curl -s -o /dev/null "$url"; read -r secs _ < time.txt; theirs+=" $secs"
    seconds sh -c "curl -s '$url' | openssl dgst -sha256"; read -r secs _ < time.txt; hashed+=" $secs"
  done
  baseline_name="curl -s -o /dev/null"
  report "1 GiB package" "$ours" "$theirs" "$rss" "$hashed" "curl | openssl dgst"
}

echo "median of $runs runs (wall time), peak resident memory of feedsmith:"
bench_screenshots 50
bench_screenshots 200
bench_package
