#!/usr/bin/env bash
# Import speed and memory on large packages.
#
# Makes a 1 GiB .ipa (a 64 MiB deflated executable and a stored, incompressible
# payload) and a 5 MiB one, runs `feedsmith new --ipa` on each several times
# beside `openssl dgst -sha256` on the same file, and prints the median
# wall-time ratio and feedsmith's peak resident memory. Targets: at most 1.15
# times openssl's time on the 1 GiB package, at most 32 MiB peak memory.
#
#   bench/import.sh [runs]      (default 5; builds the release preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

command -v /usr/bin/time >/dev/null || { echo "bench: needs GNU time (/usr/bin/time)" >&2; exit 1; }
cmake --preset release >/dev/null
cmake --build --preset release --target feedsmith >/dev/null
bin=$PWD/build/release/feedsmith
work=$PWD/build/bench
mkdir -p "$work"
cd "$work"

# make_ipa NAME EXECUTABLE_MIB PAYLOAD_MIB
make_ipa() {
  local name=$1 exe_mib=$2 payload_mib=$3
  [ -f "$name.ipa" ] && return
  rm -rf stage && mkdir -p "stage/Payload/Bench.app"
  cat > stage/Payload/Bench.app/Info.plist <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.bench</string>
<key>CFBundleName</key><string>Bench</string>
<key>CFBundleExecutable</key><string>Bench</string>
<key>CFBundleShortVersionString</key><string>1.0</string>
<key>CFBundleVersion</key><string>1</string>
<key>MinimumOSVersion</key><string>15.0</string>
</dict></plist>
PLIST
  # Text-like executable bytes compress the way code does, roughly 4:3.
  head -c $((exe_mib * 1024 * 1024 * 3 / 4)) /dev/urandom | base64 -w 0 | head -c $((exe_mib * 1024 * 1024)) \
    > stage/Payload/Bench.app/Bench
  head -c $((payload_mib * 1024 * 1024)) /dev/urandom > stage/Payload/Bench.app/Payload.bin
  (cd stage && zip -q -X -9 "../$name.ipa" Payload/Bench.app/Info.plist Payload/Bench.app/Bench &&
               zip -q -X -0 "../$name.ipa" Payload/Bench.app/Payload.bin)
  rm -rf stage
}

echo "making packages in $work ..."
make_ipa large 64 960
make_ipa small 1 4

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

bench_one() {
  local ipa=$1
  local ours=() theirs=() rss=()
  cat "$ipa" >/dev/null  # warm the page cache so both sides read from memory
  for _ in $(seq "$runs"); do
    rm -f out.json
    /usr/bin/time -f "%e %M" -o time.txt "$bin" new --ipa "$ipa" -o out.json \
      --version-download-url https://example.com/x.ipa >/dev/null
    read -r secs kib < time.txt
    ours+=("$secs"); rss+=("$kib")
    /usr/bin/time -f "%e" -o time.txt openssl dgst -sha256 "$ipa" >/dev/null
    theirs+=("$(cat time.txt)")
  done
  local m_ours m_theirs m_rss
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  m_rss=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  printf '%-10s size %6d MiB  feedsmith %6.2fs  openssl dgst %6.2fs  ratio %5.2f  peak RSS %6.1f MiB\n' \
    "$(basename "$ipa")" $(( $(stat -c %s "$ipa") / 1024 / 1024 )) "$m_ours" "$m_theirs" \
    "$(awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { print (b > 0) ? a / b : 0 }')" \
    "$(awk -v k="$m_rss" 'BEGIN { print k / 1024 }')"
}

echo "median of $runs runs (wall time), peak resident memory of feedsmith:"
bench_one large.ipa
bench_one small.ipa
