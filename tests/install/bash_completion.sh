#!/usr/bin/env bash
# The bash completion, run as bash runs it on Tab: COMP_WORDS and COMP_CWORD
# set, the completion function called in a non-interactive bash, COMPREPLY read.
#
# Usage: bash_completion.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
script=$(cd "$1" && pwd)/completions/feedsmith.bash

# A folder to complete file names in.
cd "$scratch" || exit 1
mkdir builds
touch Notes.ipa Other.IPA notes.txt source.json builds/Sketch.ipa

# What Tab offers after the words before it (the last word is the one being
# completed; a trailing space means an empty one) | the expected offers.
app_options="--app-category --app-description --app-developer --app-icon --app-ipad-screenshots --app-name --app-screenshots
  --app-subtitle --app-tint-color"
cases=(
  "feedsmith |help new news remove update verify"
  "feedsmith -|-h --help --version"
  "feedsmith help |new news remove update verify"
  "feedsmith help new |"
  "feedsmith up|update"
  "feedsmith update --app-|$app_options"
  "feedsmith new --version-|--version-date --version-description --version-description-file --version-download-url"
  "feedsmith new --ip|--ipa"
  "feedsmith update --ipa |Notes.ipa Other.IPA builds"
  "feedsmith update --ipa b|builds"
  "feedsmith update --ipa builds/|builds/Sketch.ipa"
  "feedsmith new --ipa = N|Notes.ipa"
  "feedsmith update |builds source.json"
  "feedsmith update source.json --ipa Notes.ipa |$app_options --announce --asset --build --bundle-id --description
    --download-url-base --dry-run --featured-apps --format --github-release --header --help --icon --identifier --ipa
    --keep-versions --lock-timeout --name --prerelease --subtitle --tint-color --version --version-date --version-description
    --version-description-file --version-download-url --website -h"
  "feedsmith new -o |Notes.ipa Other.IPA builds notes.txt source.json"
  "feedsmith update -|$app_options --announce --asset --build --bundle-id --description --download-url-base --dry-run
    --featured-apps --format --github-release --header --help --icon --identifier --ipa --keep-versions --lock-timeout --name
    --prerelease --subtitle --tint-color --version --version-date --version-description --version-description-file
    --version-download-url --website -h"
  "feedsmith remove |builds source.json"
  "feedsmith remove source.json --bundle-id a --|--build --dry-run --format --help --lock-timeout --version"
  "feedsmith remove source.json --format |json text"
  "feedsmith update --github-release me/app |builds source.json"
  "feedsmith new --dry-run --format j|json"
  "feedsmith update s.json --version-description-file n|notes.txt"
  "feedsmith update --bundle-id |"
  "feedsmith update --bundle-id com.example.notes |builds source.json"
  "feedsmith update --lock-timeout 5 |builds source.json"
  "feedsmith new --lock-timeout |"
  "feedsmith new --bu|"
  "feedsmith update source.json -o|"
  "feedsmith new --name |"
  "feedsmith new --website |"
  "feedsmith new --name Notes --na|"
  "feedsmith new --app-screenshots a --app-sc|--app-screenshots"
  "feedsmith update --app-screenshots a b |"
  "feedsmith update --app-screenshots a --name x |builds source.json"
  "feedsmith frobnicate |"
  "feedsmith ver|verify"
  "feedsmith verify |builds source.json"
  "feedsmith verify source.json -|--all-versions --format --help --ipa --remote -h"
  "feedsmith verify source.json --format |json text"
  "feedsmith verify source.json --format j|json"
  "feedsmith verify source.json --ipa Notes.ipa |Notes.ipa Other.IPA builds"
  "feedsmith verify source.json --ipa Notes.ipa -|--all-versions --format --help --ipa --remote -h"
  "feedsmith verify --format json |builds source.json"
  "feedsmith verify --format json source.json -|--all-versions --help --ipa --remote -h"
)

for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=$(sorted_lines ${case#*|})
  read -ra words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  actual=$(bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _feedsmith
    printf "%s\n" "${COMPREPLY[@]}"' _ "$script" "${words[@]}" 2>&1 | sed '/^$/d' | sort)
  [[ $actual == "$expected" ]] || fail "after '$line': expected [$(echo $expected)], got [$(echo $actual)]"
done

# Sourcing it registers the function for the command.
registered=$(bash --norc --noprofile -c 'source "$1"; complete -p feedsmith' _ "$script")
[[ $registered == "complete -F _feedsmith feedsmith" ]] || fail "sourcing registers [$registered]"

finish
