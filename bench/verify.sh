#!/usr/bin/env bash
# verify's speed and memory, each against a baseline measured in the same run.
#
#   apps8k   The format checks of a 8,500-app source (about 20 MB, every member the
#            records know, three versions and three screenshots each) beside
#            `jq empty FILE` on the same file. Target: at most 1.5 times jq's time.
#   package  Verifying a one-app source against a 1 GiB package beside importing that
#            package with `feedsmith new --ipa`. Target: about 1.0 (the same reading).
#   ajv50k   The format checks of a valid 50,000-app source of the same kind (two
#            versions each, about 97 MiB) beside ajv-cli validating it against
#            bench/source-schema.json, a draft-07 schema of the format (with
#            ajv-formats for "format": "uri"). Target: at most 0.6 times ajv's time,
#            peak memory at most 2 times the file.
#   empty1m  Memory: a 3 MB source of 1,000,000 empty apps ({"name":"S","apps":[{},{},...]}),
#            five million findings, written as text and with --format json (to /dev/null).
#            Target: peak memory at most 64 MiB + 2 times the file.
#
# Prints the median wall time of several runs, the ratio and the peak resident
# memory of feedsmith. ajv-cli is installed once from the npm registry into
# bench/.cache/ajv (not in git); without the registry that case is skipped with a
# message. Inputs are kept in build/bench for the next run.
#
#   bench/verify.sh [runs] [case...]   (default 5 runs, every case; builds the release preset first)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(apps8k package ajv50k empty1m)

bench_needs /usr/bin/time jq zip
bench_build feedsmith
bin=$PWD/build/release/feedsmith
schema=$PWD/bench/source-schema.json
work=$PWD/build/bench
mkdir -p "$work"
cd "$work"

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


# compare LABEL OURS BASELINE [FILE]: runs both commands $runs times, alternating; prints medians, ratio, peak
# memory (with FILE, also as a multiple of its size).
compare() {
  local label=$1 ours_command=$2 base_command=$3 file=${4:-}
  local ours=() theirs=() rss=() secs kib
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt bash -c "$ours_command" >/dev/null || true
    read -r secs kib < <(tail -1 time.txt)  # after "Command exited with non-zero status" when it failed
    ours+=("$secs"); rss+=("$kib")
    /usr/bin/time -f "%e" -o time.txt bash -c "$base_command" >/dev/null
    theirs+=("$(cat time.txt)")
  done
  local m_ours m_theirs m_rss
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  m_rss=$(printf '%s\n' "${rss[@]}" | bench_largest)
  printf '%-28s feedsmith %6.2fs  baseline %6.2fs  ratio %5.2f  peak RSS %7.1f MiB' "$label" "$m_ours" "$m_theirs" \
    "$(bench_ratio "$m_ours" "$m_theirs")" \
    "$(bench_mib "$m_rss")"
  [ -z "$file" ] || printf ' = %4.2fx the file' "$(awk -v k="$m_rss" -v s="$(stat -c %s "$file")" 'BEGIN { print k * 1024 / s }')"
  printf '\n'
}

# peak LABEL FILE COMMAND: runs COMMAND $runs times; prints its median wall time and its largest peak resident
# memory beside the budget of 64 MiB + 2 times FILE's size.
peak() {
  local label=$1 file=$2 command=$3 times=() rss=() secs kib
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt bash -c "$command" >/dev/null || true
    read -r secs kib < <(tail -1 time.txt)
    times+=("$secs"); rss+=("$kib")
  done
  local m_time m_rss budget
  m_time=$(printf '%s\n' "${times[@]}" | median)
  m_rss=$(printf '%s\n' "${rss[@]}" | bench_largest)
  budget=$(awk -v s="$(stat -c %s "$file")" 'BEGIN { print 64 + 2 * s / 1048576 }')
  printf '%-28s feedsmith %6.2fs  peak RSS %7.1f MiB  budget %6.1f MiB (64 MiB + 2x the file)  %s\n' "$label" \
    "$m_time" "$(bench_mib "$m_rss")" "$budget" \
    "$(awk -v r="$(bench_mib "$m_rss")" -v b="$budget" 'BEGIN { print (r <= b) ? "within" : "over" }')"
}

# ajv_ready: ajv-cli and ajv-formats in bench/.cache/ajv, installed with npm the first time; false, with a
# message, when the registry cannot be reached.
ajv=$bench_cache/ajv/node_modules/.bin/ajv
ajv_ready() {
  [ -x "$ajv" ] && [ -d "$bench_cache/ajv/node_modules/ajv-formats" ] && return
  if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    echo "bench: skipped: ajv50k needs node and npm" >&2
    return 1
  fi
  mkdir -p "$bench_cache/ajv"
  if ! timeout 600 npm install --silent --no-audit --no-fund --prefix "$bench_cache/ajv" ajv-cli@5 ajv-formats@3 \
       >/dev/null 2>&1; then
    echo "bench: skipped: the npm registry cannot be reached for ajv-cli" >&2
    return 1
  fi
}

# ajv_validate FILE: the baseline's command line (ajv-cli reads draft-07 schemas by default).
ajv_validate() { echo "'$ajv' validate -c ajv-formats -s '$schema' -d '$1'"; }

# Faults feedsmith calls errors, each a jq edit of a valid one-app source: the schema must refuse every one, or
# the comparison would be with a baseline that checks less.
schema_faults=(
  'del(.name)'
  'del(.apps[0].iconURL)'
  '.apps[0].iconURL = "ftp://bench.example/icon.png"'
  '.apps[0].versions[0].downloadURL = "/1.ipa"'
  '.apps[0].versions[0].date = "yesterday"'
  '.apps[0].versions[0].size = 0'
  '.apps[0].versions[0].sha256 = ("AB" * 32)'
  '.apps[0].versions[0].minOSVersion = "15.x"'
  '.tintColor = "#5B3CC"'
  '.apps[0].screenshots[0] = 5'
  '.apps[0].screenshots = {"iphone": "https://bench.example/1.png"}'
  '.apps[0].appPermissions.entitlements[0] = {"name": "aps-environment"}'
  'del(.apps[0].versions)'
  '.news = [{"identifier": "n", "title": "t", "date": "2024-01-01"}]'
)

# schema_agrees VALID_SOURCE: stops with a message unless the schema takes the source's first app as feedsmith
# does and refuses each of the faults above.
schema_agrees() {
  jq '.apps |= .[:1]' "$1" > fault-base.json
  bash -c "$(ajv_validate fault-base.json)" >/dev/null 2>&1 ||
    { echo "bench: the schema refuses a source feedsmith accepts" >&2; exit 1; }
  local fault
  for fault in "${schema_faults[@]}"; do
    jq "$fault" fault-base.json > fault.json
    if "$bin" verify fault.json >/dev/null 2>&1; then
      echo "bench: feedsmith finds no error after $fault" >&2; exit 1
    fi
    if bash -c "$(ajv_validate fault.json)" >/dev/null 2>&1; then
      echo "bench: the schema accepts what feedsmith refuses: $fault" >&2; exit 1
    fi
  done
  rm -f fault-base.json fault.json
}

# clean FILE: stops with a message unless feedsmith verify finds nothing in FILE (neither errors nor warnings).
clean() {
  [ "$("$bin" verify --format json "$1")" = "[]" ] ||
    { echo "bench: feedsmith verify finds problems in $1; the comparison would not be fair" >&2; exit 1; }
}

echo "median of $runs runs (wall time, peak resident memory of feedsmith); inputs in $work"
for c in "${cases[@]}"; do
  case $c in
    apps8k)
      bench_valid_source apps8k.json 8500
      clean apps8k.json
      cat apps8k.json >/dev/null  # warm the page cache so both sides read from memory
      compare "8,500 apps ($(( $(stat -c %s apps8k.json) / 1024 / 1024 )) MiB) vs jq empty" \
        "'$bin' verify apps8k.json" "jq empty apps8k.json" ;;
    package)
      make_ipa large 64 960
      rm -f one.json
      "$bin" new --ipa large.ipa -o one.json --version-download-url https://bench.example/large.ipa >/dev/null
      cat large.ipa >/dev/null
      compare "1 GiB package vs import" \
        "'$bin' verify one.json --ipa large.ipa" \
        "rm -f imported.json && '$bin' new --ipa large.ipa -o imported.json --version-download-url https://x.example/x.ipa" ;;
    ajv50k)
      ajv_ready || continue
      bench_valid_source valid-50000.json 50000 2
      clean valid-50000.json
      schema_agrees valid-50000.json
      cat valid-50000.json >/dev/null
      compare "50,000 apps ($(( $(stat -c %s valid-50000.json) / 1024 / 1024 )) MiB) vs ajv" \
        "'$bin' verify valid-50000.json" "$(ajv_validate valid-50000.json)" valid-50000.json ;;
    empty1m)
      [ -f empty-1m.json ] ||
        awk 'BEGIN { printf "{\"name\":\"S\",\"apps\":[{}"; for (i = 1; i < 1000000; i++) printf ",{}"; printf "]}" }' \
          > empty-1m.json
      cat empty-1m.json >/dev/null
      peak "1,000,000 empty apps, text" empty-1m.json "'$bin' verify empty-1m.json"
      peak "1,000,000 empty apps, json" empty-1m.json "'$bin' verify --format json empty-1m.json" ;;
    *) echo "bench: unknown case $c" >&2; exit 64 ;;
  esac
done
rm -f time.txt
