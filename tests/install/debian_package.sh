#!/usr/bin/env bash
# `cpack -G DEB` packs the installed files under /usr with the fields apt needs:
# the runtime libraries found by dpkg-shlibdeps, a maintainer, a section and a
# description.
#
# Usage: debian_package.sh CPACK_COMMAND BUILD_DIR
source "$(dirname "$0")/lib.sh"
cpack=$1
build=$(realpath "$2")
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || skip "$tool is not installed (package dpkg-dev)"
done

log=$("$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" 2>&1) || { fail "cpack failed: $log"; finish; }
packages=("$scratch"/feedsmith_*.deb)
[[ -f ${packages[0]} ]] || { fail "cpack made no feedsmith_*.deb: $(ls "$scratch")"; finish; }
package=${packages[0]}

field() { dpkg-deb -f "$package" "$1"; }
[[ $(field Package) == feedsmith ]] || fail "Package is [$(field Package)]"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is [$(field Architecture)]"
[[ $(field Section) == utils ]] || fail "Section is [$(field Section)]"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer is [$(field Maintainer)]"
[[ $(field Description) == "Generate and update Korvane sources from .ipa files"* ]] ||
  fail "Description starts [$(field Description | head -1)]"
# The libraries the binary links, as dpkg-shlibdeps names them.
for library in libc6 libstdc++6; do
  [[ $(field Depends) == *"$library "* ]] || fail "Depends lacks $library: [$(field Depends)]"
done

expected_files=(./usr/bin/feedsmith ./usr/share/bash-completion/completions/feedsmith
  ./usr/share/fish/vendor_completions.d/feedsmith.fish)
[[ -f /etc/debian_version ]] &&
  expected_files+=(./usr/share/zsh/vendor-completions/_feedsmith ./usr/share/doc/feedsmith/copyright) ||
  expected_files+=(./usr/share/zsh/site-functions/_feedsmith ./usr/share/doc/feedsmith/LICENSE)
[[ -f $build/docs/feedsmith.1.gz ]] && expected_files+=(./usr/share/man/man1/feedsmith.1.gz)
expected=$(sorted_lines "${expected_files[@]}")
listing=$(dpkg-deb -c "$package")
actual=$(grep -v '^d' <<<"$listing" | awk '{print $6}' | sort)
[[ $actual == "$expected" ]] ||
  fail "packed files: $(comm -3 <(echo "$expected") <(echo "$actual") | tr '\n\t' ' -')(expected only | packed only)"

# Everything is owned by root and the binary is executable.
strangers=$(awk '$2 != "root/root"' <<<"$listing")
[[ -z $strangers ]] || fail "entries not owned by root/root: $strangers"
grep -q '^-rwxr-xr-x .* ./usr/bin/feedsmith$' <<<"$listing" || fail "the binary is not mode 0755"

finish
