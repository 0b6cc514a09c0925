#!/usr/bin/env bash
# Every completion script offers exactly the options that the built binary's
# help lists for each command, so the scripts cannot drift from the parser.
#
# Usage: completion_options.sh FEEDSMITH_BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
binary=$(realpath "$1")
completions=$(cd "$2" && pwd)/completions
cd "$scratch" || exit 1

for command in new update remove verify; do
  expected=$(help_options "$binary" "$command")
  if [[ -z $expected ]]; then
    fail "\`feedsmith help $command\` lists no options"
    continue
  fi

  bash_offers=$(bash --norc --noprofile -c '
    source "$1"; COMP_WORDS=(feedsmith "$2" -); COMP_CWORD=2; _feedsmith
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completions/feedsmith.bash" "$command" | sort)
  [[ $bash_offers == "$expected" ]] ||
    fail "bash offers for $command: $(comm -3 <(echo "$expected") <(echo "$bash_offers") | tr '\n\t' ' -')(help only | bash only)"

  if command -v fish >/dev/null; then
    fish_offers=$(fish --no-config -c "source '$completions/feedsmith.fish'; complete -C 'feedsmith $command -'" |
      cut -f1 | sort)
    [[ $fish_offers == "$expected" ]] ||
      fail "fish offers for $command: $(comm -3 <(echo "$expected") <(echo "$fish_offers") | tr '\n\t' ' -')(help only | fish only)"
  else
    echo "note: fish missing; its options not compared"
  fi

  # zsh has no non-interactive way to list offers; its completion definitions name each option
  # as --name[...] or, for the help flags, {-h,--help}.
  for option in $expected; do
    grep -qE -- "(^|[\"' {,*])$option(\\[|[,}])" "$completions/_feedsmith" || fail "the zsh completion lacks $option"
  done
done

finish
