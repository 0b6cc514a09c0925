#!/usr/bin/env bash
# The zsh completion parses, and compinit registers it for feedsmith.
#
# Usage: zsh_completion.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
command -v zsh >/dev/null || skip "zsh is not installed"
script=$1/completions/_feedsmith

errors=$(zsh -n "$script" 2>&1) || fail "zsh -n: $errors"

mkdir "$scratch/functions" && cp "$script" "$scratch/functions/"
registered=$(HOME=$scratch zsh -f -c '
  fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D
  print -r -- ${_comps[feedsmith]}' _ "$scratch/functions" 2>&1)
[[ $registered == _feedsmith ]] || fail "compinit registers [$registered] for feedsmith"

finish
