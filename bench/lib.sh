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

# bench_valid_source FILE APPS [VERSIONS]: a pretty-printed source of APPS apps (every member the records know,
# three screenshots and VERSIONS versions each, default 3: about 2.4 KB an app, 2.0 KB with 2 versions) in which
# `feedsmith verify` finds nothing, so that a baseline that only validates it is a fair comparison. Kept when FILE
# is already there.
bench_valid_source() {
  local file=$1 apps=$2 versions=${3:-3}
  [ -f "$file" ] && return
  awk -v apps="$apps" -v versions="$versions" 'BEGIN {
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
      for (v = versions; v >= 1; v--) {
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

# bench_sha_floor FILE: the seconds SHA-256 alone takes over FILE's size, at the
# rate `openssl speed -evp sha256` measures with 16 KiB blocks: the floor of any
# digest of the file.
bench_sha_floor() {
  local rate
  rate=$(openssl speed -evp sha256 -bytes 16384 -seconds 2 2>/dev/null | awk '/^sha256/ { sub("k", "", $2); print $2 * 1000 }')
  awk -v r="$rate" -v n="$(stat -c %s "$1")" 'BEGIN { print n / r }'
}

# The npm packages whose darwin-arm64 binaries are the benchmark's real code.
bench_real_code_packages=(@oven/bun-darwin-aarch64 @next/swc-darwin-arm64 @deno/darwin-arm64 @biomejs/cli-darwin-arm64
  @rspack/binding-darwin-arm64 @sentry/cli-darwin @esbuild/darwin-arm64)

# bench_real_code OUT: the Mach-O files of those packages concatenated into OUT (about 470 MB). The packs are
# fetched once with `npm pack` into bench/.cache (not in git); false, with a message, when one cannot be had.
bench_cache="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/.cache"  # taken when sourced, before a script's cd
bench_real_code() {
  local out=$1 cache=$bench_cache/npm pkg tgz
  mkdir -p "$cache"
  for pkg in "${bench_real_code_packages[@]}"; do
    tgz=$(ls "$cache/$(echo "${pkg#@}" | tr / -)"-*.tgz 2>/dev/null | head -1 || true)
    if [ -z "$tgz" ]; then
      if ! (cd "$cache" && timeout 600 npm pack --silent "$pkg" >/dev/null 2>&1); then
        echo "bench: skipped: the npm registry cannot be reached for $pkg" >&2
        return 1
      fi
    fi
  done
  python3 - "$cache" "$out" "${bench_real_code_packages[@]}" <<'PY'
import sys, tarfile, glob
cache, out, packages = sys.argv[1], sys.argv[2], sys.argv[3:]
magics = {b"\xcf\xfa\xed\xfe", b"\xca\xfe\xba\xbe"}  # thin 64-bit and universal Mach-O
with open(out, "wb") as o:
    for pkg in packages:
        tgz = sorted(glob.glob(f"{cache}/{pkg[1:].replace('/', '-')}-*.tgz"))[-1]
        with tarfile.open(tgz) as t:
            for m in t.getmembers():
                f = t.extractfile(m) if m.isfile() else None
                if f and f.read(4) in magics:
                    f.seek(0)
                    o.write(f.read())
PY
}

# bench_gzip_of_entry IPA NAME OUT: the deflate stream of entry NAME, as it lies in IPA, wrapped as a gzip file
# (header, the same bytes, CRC-32 and size) for `igzip -dc` to inflate as a baseline.
bench_gzip_of_entry() {
  python3 - "$@" <<'PY'
import sys, zipfile, struct
ipa, name, out = sys.argv[1:4]
with zipfile.ZipFile(ipa) as z, open(ipa, "rb") as f:
    i = z.getinfo(name)
    f.seek(i.header_offset)
    h = f.read(30)
    start = i.header_offset + 30 + struct.unpack("<H", h[26:28])[0] + struct.unpack("<H", h[28:30])[0]
    f.seek(start)
    with open(out, "wb") as o:
        o.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03")
        left = i.compress_size
        while left:
            b = f.read(min(left, 1 << 24)); o.write(b); left -= len(b)
        o.write(struct.pack("<II", i.CRC, i.file_size & 0xffffffff))
PY
}
