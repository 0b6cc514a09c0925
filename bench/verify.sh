#!/usr/bin/env bash
# verify's speed and memory, each against a baseline measured in the same run.
#
# 1. The format checks of a 8,500-app source (about 19 MiB, every member the
#    records know, three versions and three screenshots each) beside
#    `jq empty FILE` on the same file. Target: at most 1.5 times jq's time.
# 2. Verifying a one-app source against a 1 GiB package beside importing that
#    package with `feedsmith new --ipa`. Target: about 1.0 (the same reading).
#
# Prints the median wall time of several runs, the ratio and the peak resident
# memory of feedsmith.
#
#   bench/verify.sh [runs]      (default 5; builds the release preset first)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
runs=${1:-5}

bench_needs /usr/bin/time jq zip
bench_build feedsmith
bin=$PWD/build/release/feedsmith
work=$PWD/build/bench
mkdir -p "$work"
cd "$work"

# make_source FILE APPS: a source with APPS apps of three versions and three screenshots each.
make_source() {
  local file=$1 apps=$2
  [ -f "$file" ] && return
  awk -v apps="$apps" 'BEGIN {
    desc = "A note-taking app that syncs across devices, with folders, tags, search, sketches and reminders."
    printf "{\n  \"name\": \"Bench Source\",\n  \"identifier\": \"example.bench\",\n  \"subtitle\": \"Many apps\",\n  \"description\": \"%s\",\n", desc
    printf "  \"website\": \"https://bench.example\",\n  \"iconURL\": \"https://bench.example/icon.png\",\n"
    printf "  \"headerURL\": \"https://bench.example/header.png\",\n  \"tintColor\": \"#5B3CC4\",\n  \"apps\": [\n"
    for (i = 0; i < apps; i++) {
      id = "com.example.bench.app" i
      printf "    {\n      \"name\": \"App %d\",\n      \"bundleIdentifier\": \"%s\",\n", i, id
      printf "      \"developerName\": \"Bench Developer %d\",\n      \"subtitle\": \"Notes, quickly\",\n", i % 97
      printf "      \"localizedDescription\": \"%s\",\n", desc
      printf "      \"iconURL\": \"https://bench.example/apps/%s/icon.png\",\n", id
      printf "      \"tintColor\": \"%06X\",\n", (i * 7919) % 16777216
      printf "      \"category\": \"utilities\",\n      \"screenshots\": [\n"
      for (s = 1; s <= 3; s++)
        printf "        {\"imageURL\": \"https://bench.example/apps/%s/%d.png\", \"width\": 1284, \"height\": 2778}%s\n",
               id, s, (s < 3 ? "," : "")
      printf "      ],\n      \"versions\": [\n"
      for (v = 3; v >= 1; v--) {
        printf "        {\n          \"version\": \"1.%d\",\n          \"buildVersion\": \"%d\",\n", v, v * 10
        printf "          \"date\": \"2024-0%d-01T12:00:00+02:00\",\n", v
        printf "          \"localizedDescription\": \"Bug fixes and improvements.\",\n"
        printf "          \"downloadURL\": \"https://bench.example/apps/%s/%d.ipa\",\n", id, v
        printf "          \"size\": %d,\n", 1048576 + i * 3 + v
        printf "          \"sha256\": \"%08x%08x%08x%08x%08x%08x%08x%08x\",\n", i, v, i, v, i, v, i, v
        printf "          \"minOSVersion\": \"15.0.0\"\n        }%s\n", (v > 1 ? "," : "")
      }
      printf "      ],\n      \"appPermissions\": {\n"
      printf "        \"entitlements\": [\"aps-environment\", \"keychain-access-groups\",\n"
      printf "                         \"com.apple.security.application-groups\"],\n"
      printf "        \"privacy\": {\"NSCameraUsageDescription\": \"Scan documents.\",\n"
      printf "                    \"NSPhotoLibraryUsageDescription\": \"Attach photos.\"}\n"
      printf "      }\n    }%s\n", (i < apps - 1 ? "," : "")
    }
    printf "  ]\n}"
  }' > "$file"
}

# make_ipa NAME EXECUTABLE_MIB PAYLOAD_MIB, as bench/import.sh makes them.
make_ipa() {
  local name=$1 exe_mib=$2 payload_mib=$3
  [ -f "$name.ipa" ] && return
  rm -rf stage && mkdir -p "stage/Payload/Bench.app"
  bench_info_plist com.example.bench 1.0 1 > stage/Payload/Bench.app/Info.plist
  bench_text_bytes $((exe_mib * 1024 * 1024)) > stage/Payload/Bench.app/Bench
  head -c $((payload_mib * 1024 * 1024)) /dev/urandom > stage/Payload/Bench.app/Payload.bin
  (cd stage && zip -q -X -9 "../$name.ipa" Payload/Bench.app/Info.plist Payload/Bench.app/Bench &&
               zip -q -X -0 "../$name.ipa" Payload/Bench.app/Payload.bin)
  rm -rf stage
}


# compare LABEL OURS BASELINE: runs both commands $runs times, alternating; prints medians, ratio, peak memory.
compare() {
  local label=$1 ours_command=$2 base_command=$3
  local ours=() theirs=() rss=() secs kib
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt bash -c "$ours_command" >/dev/null || true
    read -r secs kib < time.txt
    ours+=("$secs"); rss+=("$kib")
    /usr/bin/time -f "%e" -o time.txt bash -c "$base_command" >/dev/null
    theirs+=("$(cat time.txt)")
  done
  local m_ours m_theirs m_rss
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  m_rss=$(printf '%s\n' "${rss[@]}" | bench_largest)
  printf '%-28s feedsmith %6.2fs  baseline %6.2fs  ratio %5.2f  peak RSS %7.1f MiB\n' "$label" "$m_ours" "$m_theirs" \
    "$(bench_ratio "$m_ours" "$m_theirs")" \
    "$(bench_mib "$m_rss")"
}

echo "making the source and the package in $work ..."
make_source apps8k.json 8500
make_ipa large 64 960
rm -f one.json
"$bin" new --ipa large.ipa -o one.json --version-download-url https://bench.example/large.ipa >/dev/null
cat apps8k.json large.ipa >/dev/null  # warm the page cache so both sides read from memory

echo "median of $runs runs (wall time); baselines: jq empty FILE, feedsmith new --ipa:"
compare "8,500 apps ($(( $(stat -c %s apps8k.json) / 1024 / 1024 )) MiB) vs jq empty" \
  "'$bin' verify apps8k.json" "jq empty apps8k.json"
compare "1 GiB package vs import" \
  "'$bin' verify one.json --ipa large.ipa" \
  "rm -f imported.json && '$bin' new --ipa large.ipa -o imported.json --version-download-url https://x.example/x.ipa"
