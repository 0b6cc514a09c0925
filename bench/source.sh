#!/usr/bin/env bash
# Update speed and memory on a large source.
#
# Makes a source of 50,000 apps (about 116 MB: descriptions, screenshots,
# permissions and two versions each, as real catalogues have) and runs
# `feedsmith update` on it, without and with --ipa, each run paired with
# `jq . <file> > /dev/null` on the same file. Prints per case the median
# wall-time ratio against jq and feedsmith's peak resident memory as a multiple
# of the file's size. Targets: at most 0.8 times jq's time and 3 times the
# file's size in peak memory, in both cases.
#
# Then `update --ipa` on that source and on the valid source of bench/verify.sh
# (bench_valid_source with two versions an app, about 97 MiB for 50,000 apps),
# each paired with bench/node_update.js making the same edit in node: JSON.parse,
# the new version at the front of the versions of the app the package names,
# JSON.stringify with two-space indents, the file written. Targets, on the valid
# source: at most 0.5 times node's time, peak memory at most 2 times the file.
# Skipped with a message without node.
#
#   bench/source.sh [runs] [apps]      (defaults 5 and 50000; builds the release preset first)
#
# FEEDSMITH_BIN runs another build of feedsmith instead, for figures before and after a change.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
runs=${1:-5}
apps=${2:-50000}

bench_needs /usr/bin/time jq zip
bench_build feedsmith
bin=${FEEDSMITH_BIN:-$PWD/build/release/feedsmith}
node_update=$PWD/bench/node_update.js
work=$PWD/build/bench
mkdir -p "$work"
cd "$work"

make_source() {
  local file=$1
  [ -f "$file" ] && return
  awk -v apps="$apps" 'BEGIN {
    words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore"
    n = split(words, w, " ")
    printf "{\"name\":\"Bench Source\",\"subtitle\":\"Many apps\",\"apps\":["
    for (i = 0; i < apps; i++) {
      desc = ""
      for (k = 0; k < 25; k++) desc = desc w[(i + k) % n + 1] " "
      printf "%s{\"name\":\"App %d\",\"bundleIdentifier\":\"com.example.bench%d\",\"developerName\":\"Example\",", (i ? "," : ""), i, i
      printf "\"subtitle\":\"Subtitle %d\",\"localizedDescription\":\"%s\",", i, desc
      printf "\"iconURL\":\"https://img.example.com/icons/%d.png\",\"tintColor\":\"#3366CC\",\"category\":\"utilities\",", i
      printf "\"screenshots\":["
      for (s = 0; s < 3; s++)
        printf "%s{\"imageURL\":\"https://img.example.com/shots/%d-%d.png\",\"width\":1290,\"height\":2796}", (s ? "," : ""), i, s
      printf "],\"versions\":["
      for (v = 2; v >= 1; v--)
        printf "%s{\"version\":\"%d.0\",\"buildVersion\":\"%d\",\"date\":\"2024-0%d-01T00:00:00Z\",\"localizedDescription\":\"Fixes and improvements.\",\"downloadURL\":\"https://dl.example.com/%d/%d.ipa\",\"size\":%d,\"sha256\":\"%064d\",\"minOSVersion\":\"15.0\"}", (v == 2 ? "" : ","), v, v * 10, v, i, v, 10000000 + i, i
      printf "],\"appPermissions\":{\"entitlements\":[{\"name\":\"com.apple.security.application-groups\"},{\"name\":\"aps-environment\"}],"
      printf "\"privacy\":[{\"name\":\"NSCameraUsageDescription\",\"description\":\"Scans documents.\"},{\"name\":\"NSPhotoLibraryUsageDescription\",\"description\":\"Attaches photos.\"}]}}"
    }
    printf "]}"
  }' > "$file.tmp"
  # In the layout feedsmith writes (two-space indents, an element a line: what `jq .` writes), as in the earlier
  # figures; an update that changes nothing leaves the file as it is, so it cannot lay the file out.
  jq . "$file.tmp" > "$file"
  rm "$file.tmp"
}

# make_ipa NAME [IDENTIFIER VERSION BUILD]: a small package of that app (default com.example.bench7 3.0 (30)).
make_ipa() {
  local name=$1
  [ -f "$name" ] && return
  rm -rf stage && mkdir -p stage/Payload/Bench.app
  bench_info_plist "${2:-com.example.bench7}" "${3:-3.0}" "${4:-30}" > stage/Payload/Bench.app/Info.plist
  head -c 65536 /dev/urandom > stage/Payload/Bench.app/Bench
  (cd stage && zip -q -X -r "../$name" Payload)
  rm -rf stage
}

echo "making a source of $apps apps in $work ..."
make_source big_source.json
make_ipa source_bench.ipa


# bench_case LABEL SOURCE BASELINE BASELINE_COMMAND [feedsmith arguments after the source file...]: `feedsmith
# update` of a fresh copy of SOURCE (work.json) paired with BASELINE_COMMAND on another fresh copy, $runs times.
bench_case() {
  local label=$1 source=$2 baseline=$3 base_command=$4
  shift 4
  local ours=() theirs=() rss=()
  for _ in $(seq "$runs"); do
    cp "$source" work.json
    cat work.json >/dev/null  # from the page cache, for both sides
    /usr/bin/time -f "%e %M" -o time.txt "$bin" update work.json "$@" >/dev/null
    read -r secs kib < time.txt
    ours+=("$secs"); rss+=("$kib")
    cp "$source" work.json
    cat work.json >/dev/null
    /usr/bin/time -f "%e" -o time.txt bash -c "$base_command" >/dev/null
    theirs+=("$(cat time.txt)")
  done
  local size m_ours m_theirs m_rss
  size=$(stat -c %s "$source")
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  m_rss=$(printf '%s\n' "${rss[@]}" | bench_largest)
  printf '%-12s size %5d MiB  feedsmith %6.2fs  %s %6.2fs  ratio %5.2f  peak RSS %6.1f MiB = %4.2fx the file\n' \
    "$label" $((size / 1024 / 1024)) "$m_ours" "$baseline" "$m_theirs" \
    "$(bench_ratio "$m_ours" "$m_theirs")" \
    "$(bench_mib "$m_rss")" \
    "$(awk -v k="$m_rss" -v s="$size" 'BEGIN { print k * 1024 / s }')"
}

echo "median of $runs paired runs (wall time, peak resident memory):"
bench_case "update" big_source.json jq "jq . work.json" --name "Bench Source"
bench_case "update --ipa" big_source.json jq "jq . work.json" \
  --ipa source_bench.ipa --version-download-url https://dl.example.com/b.ipa

# node makes the same edits: com.example.bench7 gets 3.0 (30) in the source above, and the app in the middle of
# the valid source a version 1.3 (30) above its 1.2 and 1.1.
if command -v node >/dev/null; then
  bench_case "update --ipa" big_source.json node \
    "node '$node_update' work.json source_bench.ipa com.example.bench7 3.0 30 15.0.0 https://dl.example.com/b.ipa" \
    --ipa source_bench.ipa --version-download-url https://dl.example.com/b.ipa
  valid=valid-$apps.json app=com.example.bench.app$((apps / 2))
  url=https://bench.example/apps/$app/4.ipa
  echo "making the valid source of bench/verify.sh with $apps apps ..."
  bench_valid_source "$valid" "$apps" 2
  make_ipa node_bench.ipa "$app" 1.3 30
  [ "$("$bin" verify --format json "$valid")" = "[]" ] ||
    { echo "bench: feedsmith verify finds problems in $valid; the comparison would not be fair" >&2; exit 1; }
  bench_case "update --ipa" "$valid" node "node '$node_update' work.json node_bench.ipa $app 1.3 30 15.0.0 $url" \
    --ipa node_bench.ipa --version-download-url "$url"
else
  echo "bench: skipped: update --ipa against node needs node" >&2
fi
rm -f work.json time.txt
