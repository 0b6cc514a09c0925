#!/usr/bin/env bash
# The manual describes every option the parser knows, taken from the built
# binary's own help so the two cannot drift apart, and the built page renders
# without warnings and still shows every option.
#
# Usage: manual_options.sh FEEDSMITH_BINARY BUILD_DIR
source "$(dirname "$0")/lib.sh"
binary=$(realpath "$1")
build=$2
manual_source=$build/docs/feedsmith.1.scd  # the manual source with the build settings filled in
manual_page=$build/docs/feedsmith.1

[[ -f $manual_source ]] || { fail "no manual source at $manual_source"; finish; }
if grep -nE '@[A-Z_]+@' "$manual_source"; then
  fail "the manual source still holds unfilled settings (above)"
fi

manual_text=$(tr -s ' \t\n' '   ' <"$manual_source")
all_options=$( (help_options "$binary" new; help_options "$binary" update; help_options "$binary" remove; help_options "$binary" verify) | sort -u)
for command in new update remove verify; do
  options=$(help_options "$binary" "$command")
  if [[ -z $options ]]; then
    fail "\`feedsmith help $command\` lists no options"
    continue
  fi
  for option in $options; do
    # The options are listed in bold, *--name*, where the manual describes them.
    grep -qF -- "*$option*" "$manual_source" || fail "option $option of $command is not described in the manual"
  done

  # Each help text stands in the manual word for word (line breaks aside).
  texts=$(help_texts "$binary" "$command")
  [[ -n $texts ]] || fail "no help texts read from \`feedsmith help $command\`"
  while IFS=$'\t' read -r option text; do
    [[ -n $text ]] || { fail "no help text read for $option of $command"; continue; }
    grep -qF -- "$text" <<<"$manual_text" || fail "the manual lacks the help text of $option ($command): $text"
  done <<<"$texts"
done

if [[ ! -f $manual_page ]]; then
  echo "note: $manual_page was not built (scdoc missing); rendering not checked"
elif ! command -v groff >/dev/null; then
  echo "note: groff missing; rendering not checked"
else
  warnings=$(groff -k -man -Tutf8 -ww -z "$manual_page" 2>&1)
  [[ -z $warnings ]] || fail "groff warns about the manual page: $warnings"
  rendered=$(groff -k -man -Tutf8 -P-cbou -rLL=200n "$manual_page" 2>/dev/null)
  for section in NAME SYNOPSIS OPTIONS FORMAT "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" <<<"$rendered" || fail "the rendered page has no section $section"
  done
  for option in $all_options; do
    grep -qE -- "(^|[ ,])$option( |,|$)" <<<"$rendered" || fail "the rendered page does not show $option"
  done
fi

finish
