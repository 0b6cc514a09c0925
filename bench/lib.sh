# What the benchmark scripts share: checking for the tools they need, the
# release build, a small Info.plist for the packages they make, and medians.
# Sourced, not run: `. "$(dirname "$0")/lib.sh"`.

# bench_needs TOOL...: stop with a message naming the first tool that is missing.
bench_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "bench: needs $tool" >&2; exit 1; }
  done
}

# bench_build TARGET...: the release preset, configured and built for these targets.
bench_build() {
  cmake --preset release >/dev/null
  cmake --build --preset release --target "$@" >/dev/null
}

# bench_info_plist [IDENTIFIER [VERSION [BUILD [EXTRA_XML]]]]: an app's Info.plist on standard output.
bench_info_plist() {
  cat <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>${1:-com.example.bench}</string>
<key>CFBundleName</key><string>Bench</string>
<key>CFBundleExecutable</key><string>Bench</string>
<key>CFBundleShortVersionString</key><string>${2:-1.0}</string>
<key>CFBundleVersion</key><string>${3:-1}</string>
<key>MinimumOSVersion</key><string>15.0</string>
${4:-}
</dict></plist>
PLIST
}

# bench_text_bytes N: N bytes of pseudo-random base64 text on standard output,
# which compresses the way code does, roughly 4:3. The pipeline's middle may
# die of SIGPIPE when the last head has enough; only the last one's status counts.
bench_text_bytes() { (set +o pipefail; head -c $(($1 * 3 / 4 + 4)) /dev/urandom | base64 -w 0 | head -c "$1"); }

# bench_ratio A B: A / B, or 0 when B is 0 (a time below what the timer resolves).
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0) ? a / b : 0 }'; }

# bench_largest: the largest of the numbers on standard input, one a line.
bench_largest() { sort -n | tail -1; }

# bench_mib KIB: kibibytes (GNU time's peak RSS) as mebibytes.
bench_mib() { awk -v k="$1" 'BEGIN { print k / 1024 }'; }

# median: the median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# bench_sha_floor FILE: the seconds SHA-256 alone takes over FILE's size, at the
# rate `openssl speed -evp sha256` measures with 16 KiB blocks: the floor of any
# digest of the file.
bench_sha_floor() {
  local rate
  rate=$(openssl speed -evp sha256 -bytes 16384 -seconds 2 2>/dev/null | awk '/^sha256/ { sub("k", "", $2); print $2 * 1000 }')
  awk -v r="$rate" -v n="$(stat -c %s "$1")" 'BEGIN { print n / r }'
}
