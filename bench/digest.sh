#!/usr/bin/env bash
# The package digest's reading: 64 KiB reads and hashing in turn, a sliding
# 4 MiB mmap window, and 1 MiB reads on a thread of their own into a ring of
# eight blocks (what feedsmith does), on a 1 GiB and a 4 GiB file, each paired
# with `openssl dgst -sha256` in the same run (medians of several runs) and
# with its peak resident memory; and the hashing floor, `openssl speed -evp
# sha256` at 16 KiB blocks over the file's size. One line per case.
#
#   bench/digest.sh [runs]    (default 7; needs g++, OpenSSL's headers and GNU time)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-7}
work=$(mktemp -d "${TMPDIR:-/tmp}/feedsmith-digest.XXXXXX")
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -pthread "$here/digest_window.cpp" -o "$work/digest_window" -lcrypto


for gib in 1 4; do
  file=$work/package-$gib.bin
  head -c $((gib << 30)) /dev/urandom > "$file"
  cat "$file" >/dev/null
  floor=$(bench_sha_floor "$file")
  for mode in read mmap thread; do
    size=4
    [ "$mode" = thread ] && size=1024
    ours=() theirs=() rss=()
    for _ in $(seq "$runs"); do
      /usr/bin/time -f "%M" -o "$work/rss" "$work/digest_window" "$file" $mode $size > "$work/secs"
      ours+=("$(cat "$work/secs")"); rss+=("$(cat "$work/rss")")
      /usr/bin/time -f "%e" -o "$work/secs" openssl dgst -sha256 "$file" >/dev/null
      theirs+=("$(cat "$work/secs")")
    done
    m_ours=$(printf '%s\n' "${ours[@]}" | median)
    m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
    printf '%d GiB %-6s %6.2fs  openssl dgst %6.2fs  ratio %5.2f  floor %5.2fs  ratio %5.2f  peak RSS %5.1f MiB\n' \
      "$gib" "$mode" "$m_ours" "$m_theirs" "$(bench_ratio "$m_ours" "$m_theirs")" \
      "$floor" "$(bench_ratio "$m_ours" "$floor")" \
      "$(bench_mib "$(printf '%s\n' "${rss[@]}" | bench_largest)")"
  done
  rm -f "$file"
done
