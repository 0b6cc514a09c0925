#!/usr/bin/env bash
# Import speed and memory, each case against a baseline measured in the same run.
#
# Every case runs `feedsmith new --ipa` and its baseline alternately, several
# times, and prints one line: the medians of both wall times, their ratio, and
# feedsmith's peak resident memory (the largest of the runs, from GNU time).
# Cases against `openssl dgst` also show the ratio to the SHA-256 floor: the
# time `openssl speed -evp sha256` (16 KiB blocks) gives for the file's size.
#
#   large      1 GiB package (64 MiB deflated executable, stored payload)  vs openssl dgst -sha256   (target 1.05x the floor)
#   large4g    4 GiB package of the same shape                             vs openssl dgst -sha256   (target 1.05x the floor)
#   small      5 MiB package                                               vs openssl dgst -sha256
#   exe500     500 MB deflated executable of text-like bytes, not Mach-O    vs openssl dgst -sha256   (target 1.5)
#   exe500s    500 MB deflated signed Mach-O, text-like code, signature last vs openssl dgst -sha256   (target 1.5)
#   car512     512 MiB Assets.car, unpacked for the accent colour           vs openssl dgst -sha256   (target 1.5)
#   car512d    the same catalogue deflated                                  vs openssl dgst -sha256   (target 1.5)
#   many200k   200,000 small entries                                        vs unzip -l   (target 1.0, memory 32 MiB + 150 B/entry)
#   wrapped5g  5 GiB package without ZIP64 records (filler is a file hole)  vs openssl dgst -sha256
#   exe2g      2 GiB stored executable, signature at its end                vs openssl dgst -sha256   (the hashing floor)
#   exe470r    470 MB of real darwin-arm64 code (npm packages), zip -9, signed at its end  vs openssl dgst -sha256 (target 1.5)
#   exe470rf   the same, its last 128 MiB the signature repeated: the end cannot be decoded alone  vs igzip -dc of the stream (target 1.1)
#   car512di   512 MiB Assets.car of text-like bytes, deflated -6           vs igzip -dc of the stream (target 1.1)
#   car512v    a valid 512 MiB Assets.car: a real one (shared fixtures) with 512 MiB of text after its largest
#              image, its colour values and tables behind them, deflated -6 vs igzip -dc of the stream
#   tiny       20 KB package, a signed app (24 KiB of code, its signature with a certificate) vs feedsmith --version (target 1.5x)
#   tinyu      the same size, its executable unsigned and not Mach-O (the fixed cost without the signature readers) vs --version
#
#   bench/import.sh [runs] [case...]   (default 5 runs, every case; builds the release preset first)
#
# Needs GNU time, zip, unzip, openssl and python3; the igzip cases igzip (Debian's isal), the real-code ones npm
# (skipped with a message where the registry cannot be reached).
#
# Inputs are made in a temporary folder that is removed at the end.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(large large4g small exe500 exe500s car512 car512d many200k wrapped5g exe2g exe470r exe470rf car512di car512v tiny tinyu)

bench_needs /usr/bin/time
bench_build feedsmith feedsmith-wrapped-ipa feedsmith-bench-executable
bin=$PWD/build/release/feedsmith
fixtures=$PWD/../shared/fixtures
tools=$PWD/build/release/tests
work=$(mktemp -d "${TMPDIR:-/tmp}/feedsmith-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"



# make_signed_ipa NAME CODE_SIZE FILL ZIP_LEVEL: a signed Mach-O executable (see feedsmith-bench-executable)
make_signed_ipa() {
  rm -rf stage && mkdir -p stage/Payload/Bench.app
  bench_info_plist com.example.bench 1.0 1 "" > stage/Payload/Bench.app/Info.plist
  "$tools/feedsmith-bench-executable" stage/Payload/Bench.app/Bench "$2" $3
  (cd stage && zip -q -X "$4" "../$1.ipa" Payload/Bench.app/Info.plist Payload/Bench.app/Bench)
  rm -rf stage
}

# make_real_ipa NAME [fallback]: a signed Mach-O of real code (bench_real_code), zipped -9.
make_real_ipa() {
  [ -s real-code.bin ] || bench_real_code real-code.bin || return 1
  rm -rf stage && mkdir -p stage/Payload/Bench.app
  bench_info_plist com.example.bench 1.0 1 "" > stage/Payload/Bench.app/Info.plist
  "$tools/feedsmith-bench-executable" stage/Payload/Bench.app/Bench $(( $(stat -c %s real-code.bin) >> 20 )) \
    code real-code.bin ${2:-}
  (cd stage && zip -q -X -9 "../$1.ipa" Payload/Bench.app/Info.plist Payload/Bench.app/Bench)
  rm -rf stage
}

# against_igzip NAME ENTRY: against `igzip -dc` of the entry's own deflate stream, wrapped as gzip.
against_igzip() {
  bench_needs igzip
  bench_gzip_of_entry "$1.ipa" "$2" "$1.gz"
  cat "$1.gz" >/dev/null
  paired "$1" "igzip -dc" "$1.ipa" sh -c "igzip -dc '$1.gz' >/dev/null"
  rm -f "$1.ipa" "$1.gz"
}

# make_ipa NAME EXECUTABLE_BYTES STORED_PAYLOAD_BYTES [CATALOG_BYTES]
make_ipa() {
  local name=$1 exe=$2 payload=$3 car=${4:-0}
  rm -rf stage && mkdir -p stage/Payload/Bench.app
  local extra=""
  [ "$car" -gt 0 ] && extra="<key>NSAccentColorName</key><string>AccentColor</string>"
  bench_info_plist com.example.bench 1.0 1 "$extra" > stage/Payload/Bench.app/Info.plist
  bench_text_bytes "$exe" > stage/Payload/Bench.app/Bench
  (cd stage && zip -q -X -9 "../$name.ipa" Payload/Bench.app/Info.plist Payload/Bench.app/Bench)
  if [ "$payload" -gt 0 ]; then
    head -c "$payload" /dev/urandom > stage/Payload/Bench.app/Payload.bin
    (cd stage && zip -q -X -0 "../$name.ipa" Payload/Bench.app/Payload.bin)
  fi
  if [ "$car" -gt 0 ]; then
    if [ -n "${car_text:-}" ]; then
      { printf 'BOMStore'; bench_text_bytes $((car - 8)); } > stage/Payload/Bench.app/Assets.car
    else
      { printf 'BOMStore'; head -c $((car - 8)) /dev/urandom; } > stage/Payload/Bench.app/Assets.car
    fi
    (cd stage && zip -q -X "${car_level:--0}" "../$name.ipa" Payload/Bench.app/Assets.car)
  fi
  rm -rf stage
}

# make_valid_car NAME: the real kChat catalogue grown to 512 MiB by text put after its largest image (its
# block table's offsets behind that point and the header's table offsets moved to match), its accent colour
# one of the colour values now behind the text.
make_valid_car() {
  local car="$fixtures/asset-catalogs/kchat-icon-macos.car"
  [ -r "$car" ] || { echo "bench: $1 needs $car" >&2; return 1; }
  rm -rf stage && mkdir -p stage/Payload/Bench.app
  bench_info_plist com.example.bench 1.0 1 \
    "<key>NSAccentColorName</key><string>kChat-AppIcon_Assets/Color-2</string>" > stage/Payload/Bench.app/Info.plist
  bench_text_bytes 100000 > stage/Payload/Bench.app/Bench
  bench_text_bytes $((512 << 20)) > filler.bin
  python3 - "$car" filler.bin stage/Payload/Bench.app/Assets.car <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
filler = open(sys.argv[2], "rb").read()
at, n = 1810784, len(filler) - len(filler) % 16  # the end of the largest image, 16-byte aligned as blocks are
table, table_length, variables, variables_length = struct.unpack(">4I", d[16:32])
for i in range(struct.unpack(">I", d[table:table + 4])[0]):
    offset = struct.unpack(">I", d[table + 4 + 8 * i:table + 8 + 8 * i])[0]
    if offset >= at: struct.pack_into(">I", d, table + 4 + 8 * i, offset + n)
struct.pack_into(">4I", d, 16, table + n, table_length, variables + n, variables_length)
open(sys.argv[3], "wb").write(bytes(d[:at]) + filler[:n] + bytes(d[at:]))
PY
  rm -f filler.bin
  (cd stage && zip -q -X -6 "../$1.ipa" Payload/Bench.app/Info.plist Payload/Bench.app/Bench Payload/Bench.app/Assets.car)
  rm -rf stage
}

make_many() {  # 200,000 stored entries of 16 bytes in one package
  bench_info_plist com.example.bench 1.0 1 "" > Info.plist
  python3 - <<'PY'
import zipfile
with zipfile.ZipFile("many200k.ipa", "w", zipfile.ZIP_STORED) as z:
    z.write("Info.plist", "Payload/Bench.app/Info.plist")
    z.writestr("Payload/Bench.app/Bench", b"not a Mach-O")
    for i in range(200000):
        z.writestr("Payload/Bench.app/Resources/Assets/file%06d.png" % i, b"0123456789abcdef")
PY
  rm -f Info.plist
}


# paired CASE BASELINE_NAME IPA BASELINE_COMMAND...
paired() {
  local label=$1 baseline=$2 ipa=$3
  shift 3
  local ours=() theirs=() rss=()
  cat "$ipa" >/dev/null  # warm the page cache so both sides read from memory
  for _ in $(seq "$runs"); do
    rm -f out.json
    /usr/bin/time -f "%e %M" -o time.txt "$bin" new --ipa "$ipa" -o out.json \
      --version-download-url https://example.com/x.ipa >/dev/null
    read -r secs kib < time.txt
    ours+=("$secs"); rss+=("$kib")
    /usr/bin/time -f "%e" -o time.txt "$@" >/dev/null
    theirs+=("$(cat time.txt)")
  done
  local m_ours m_theirs m_rss
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  m_rss=$(printf '%s\n' "${rss[@]}" | bench_largest)
  printf '%-10s %7d MiB  feedsmith %6.2fs  %-13s %6.2fs  ratio %5.2f  peak RSS %6.1f MiB' \
    "$label" $(( $(stat -c %s "$ipa") / 1024 / 1024 )) "$m_ours" "$baseline" "$m_theirs" \
    "$(bench_ratio "$m_ours" "$m_theirs")" \
    "$(bench_mib "$m_rss")"
  if [ -n "${floor:-}" ]; then
    printf '  SHA-256 floor %6.2fs  ratio %5.2f' "$floor" "$(bench_ratio "$m_ours" "$floor")"
  fi
  printf '\n'
}

# Against `openssl dgst`, and against the floor of hashing alone.
against_sha() {
  local floor
  floor=$(bench_sha_floor "$1.ipa")
  floor=$floor paired "$1" "openssl dgst" "$1.ipa" openssl dgst -sha256 "$1.ipa"
  rm -f "$1.ipa"
}

# The fixed cost: a few milliseconds, below GNU time's hundredths, so each side is a
# batch of 40 runs timed together, and the batches alternate.
fixed_cost() {  # NAME
  local ours=() theirs=() t0 t1 t2 i
  cat "$1.ipa" >/dev/null
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    # --force writes over the previous run's source, so no other program runs inside the batch.
    for i in $(seq 40); do
      "$bin" new --force --ipa "$1.ipa" -o out.json --version-download-url https://example.com/x.ipa >/dev/null
    done
    t1=$(date +%s%N)
    for i in $(seq 40); do "$bin" --version >/dev/null; done
    t2=$(date +%s%N)
    ours+=("$(awk -v n=$((t1 - t0)) 'BEGIN { print n / 40e6 }')")
    theirs+=("$(awk -v n=$((t2 - t1)) 'BEGIN { print n / 40e6 }')")
  done
  local m_ours m_theirs
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-10s %7d KiB  feedsmith %6.1fms --version %6.1fms  ratio %5.2f\n' "$1" $(( $(stat -c %s "$1.ipa") / 1024 )) \
    "$m_ours" "$m_theirs" "$(bench_ratio "$m_ours" "$m_theirs")"
}

echo "median of $runs paired runs (wall time), peak resident memory of feedsmith; inputs in $work"
for c in "${cases[@]}"; do
  case $c in
    large) make_ipa large $((64 << 20)) $((960 << 20)); against_sha large ;;
    large4g) make_ipa large4g $((64 << 20)) $((4032 << 20)); against_sha large4g ;;
    small) make_ipa small $((1 << 20)) $((4 << 20)); against_sha small ;;
    exe500) make_ipa exe500 500000000 0; against_sha exe500 ;;
    car512) make_ipa car512 $((1 << 20)) 0 $((512 << 20)); against_sha car512 ;;
    car512d) car_level=-6 make_ipa car512d $((1 << 20)) 0 $((512 << 20)); against_sha car512d ;;
    many200k) make_many; paired many200k "unzip -l" many200k.ipa unzip -l many200k.ipa; rm -f many200k.ipa ;;
    wrapped5g) "$tools/feedsmith-wrapped-ipa" wrapped5g.ipa $((5 << 10)); against_sha wrapped5g ;;
    exe500s) make_signed_ipa exe500s 477 text -9; against_sha exe500s ;;
    exe2g) make_signed_ipa exe2g $((2 << 10)) "" -0; against_sha exe2g ;;
    exe470r) if make_real_ipa exe470r; then against_sha exe470r; fi ;;
    exe470rf) if make_real_ipa exe470rf fallback; then against_igzip exe470rf Payload/Bench.app/Bench; fi ;;
    car512v) make_valid_car car512v && against_igzip car512v Payload/Bench.app/Assets.car ;;
    car512di) car_text=1 car_level=-6 make_ipa car512di $((1 << 20)) 0 $((512 << 20)); against_igzip car512di Payload/Bench.app/Assets.car ;;
    tiny) make_signed_ipa tiny 24K text -9; fixed_cost tiny; rm -f tiny.ipa ;;
    tinyu) make_ipa tinyu 26000 0; fixed_cost tinyu; rm -f tinyu.ipa ;;
    *) echo "bench: unknown case $c" >&2; exit 64 ;;
  esac
done
