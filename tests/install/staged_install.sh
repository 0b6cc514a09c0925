#!/usr/bin/env bash
# `cmake --install` into a DESTDIR staging folder puts every file where the
# shells, man and PATH look for it, under the prefix it was given, and the
# installed files work from there.
#
# Usage: staged_install.sh CMAKE_COMMAND BUILD_DIR
source "$(dirname "$0")/lib.sh"
cmake=$1
build=$(realpath "$2")

install_into() {  # DESTDIR PREFIX
  local log
  log=$(DESTDIR=$1 "$cmake" --install "$build" --prefix "$2" 2>&1) || fail "cmake --install --prefix $2 failed: $log"
}

check_files() {  # ROOT FILE...: exactly these files, and nothing else, under ROOT
  local root=$1
  shift
  local expected actual
  expected=$(sorted_lines "$@")
  actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
  [[ $actual == "$expected" ]] ||
    fail "installed files under $root: $(comm -3 <(echo "$expected") <(echo "$actual") | tr '\n\t' ' -')(expected only | installed only)"
}

manual=()
[[ -f $build/docs/feedsmith.1.gz ]] && manual=(opt/feedsmith/share/man/man1/feedsmith.1.gz)
[[ -f $build/docs/feedsmith.1 && ! -f $build/docs/feedsmith.1.gz ]] && manual=(opt/feedsmith/share/man/man1/feedsmith.1)

stage=$scratch/stage
install_into "$stage" /opt/feedsmith
check_files "$stage" \
  opt/feedsmith/bin/feedsmith \
  "${manual[@]}" \
  opt/feedsmith/share/bash-completion/completions/feedsmith \
  opt/feedsmith/share/zsh/site-functions/_feedsmith \
  opt/feedsmith/share/fish/vendor_completions.d/feedsmith.fish \
  opt/feedsmith/share/doc/feedsmith/LICENSE
prefix=$stage/opt/feedsmith

[[ -x $prefix/bin/feedsmith ]] || fail "the installed binary is not executable"
"$prefix/bin/feedsmith" --help >/dev/null 2>&1 || fail "the installed binary does not run: \`feedsmith --help\` failed"

if ((${#manual[@]} > 0)); then
  page=$stage/${manual[0]}
  if [[ $page == *.gz ]]; then
    gzip -t "$page" || fail "the installed manual page is not valid gzip"
    gzip -dc "$page" | grep -q '^\.TH "feedsmith" "1"' || fail "the installed manual page has no .TH line"
  fi
  if command -v man >/dev/null; then
    MANPATH=$prefix/share/man man -w feedsmith >/dev/null 2>&1 || fail "man does not find the page under the prefix"
  fi
fi

# Each shell finds its script where it was put, through its usual search path.
bash_completion=/usr/share/bash-completion/bash_completion
if [[ -f $bash_completion ]]; then
  loaded=$(XDG_DATA_DIRS=$prefix/share bash --norc --noprofile -c '
    source "$1"; __load_completion feedsmith; complete -p feedsmith' _ "$bash_completion" 2>&1)
  [[ $loaded == "complete -F _feedsmith feedsmith" ]] || fail "bash-completion loads [$loaded] for feedsmith"
else
  echo "note: bash-completion missing; its loader not tried"
fi
if command -v zsh >/dev/null; then
  registered=$(HOME=$scratch zsh -f -c '
    fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D
    print -r -- ${_comps[feedsmith]}' _ "$prefix/share/zsh/site-functions" 2>&1)
  [[ $registered == _feedsmith ]] || fail "zsh's compinit registers [$registered] for feedsmith"
fi
if command -v fish >/dev/null; then
  # Not --no-config: that also leaves fish without its completion search path.
  # fish loads a command's completion only once the command is on PATH.
  offers=$(HOME=$scratch XDG_CONFIG_HOME=$scratch XDG_DATA_DIRS=$prefix/share PATH=$prefix/bin:$PATH \
    fish -c 'complete -C "feedsmith upd"' 2>&1 | cut -f1)
  [[ $offers == update ]] || fail "fish, finding the vendor completion, offers [$offers] after 'feedsmith upd'"
fi

# Debian's zsh searches vendor-completions, not site-functions, under /usr, and a
# Debian package's licence is its copyright file.
if [[ -f /etc/debian_version ]]; then
  usr_stage=$scratch/usr-stage
  install_into "$usr_stage" /usr
  check_files "$usr_stage" \
    usr/bin/feedsmith \
    "${manual[@]/#opt\/feedsmith/usr}" \
    usr/share/bash-completion/completions/feedsmith \
    usr/share/zsh/vendor-completions/_feedsmith \
    usr/share/fish/vendor_completions.d/feedsmith.fish \
    usr/share/doc/feedsmith/copyright
fi

finish
