#!/usr/bin/env bash
# The fish completion parses and offers the right things after a few command
# lines, as `complete -C` reports them.
#
# Usage: fish_completion.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
command -v fish >/dev/null || skip "fish is not installed"
script=$(cd "$1" && pwd)/completions/feedsmith.fish

errors=$(fish -n "$script" 2>&1) || fail "fish -n: $errors"

cd "$scratch" || exit 1
mkdir builds
touch Notes.ipa Other.IPA notes.txt source.json builds/Sketch.ipa

# The command line before the cursor | the expected offers.
cases=(
  "feedsmith |help new news remove update verify"
  "feedsmith help |new news remove update verify"
  "feedsmith update --app-|--app-category --app-description --app-developer --app-icon --app-ipad-screenshots --app-name
    --app-screenshots --app-subtitle --app-tint-color"
  "feedsmith update |builds/ source.json"
  "feedsmith update source.json |"
  "feedsmith update --name Notes |builds/ source.json"
  "feedsmith update --app-screenshots a |"
  "feedsmith update source.json --ipa |Notes.ipa Other.IPA builds/"
  "feedsmith new --ipa=b|--ipa=builds/"
  "feedsmith new -o |Notes.ipa Other.IPA builds/ notes.txt source.json"
  "feedsmith new --name |"
  "feedsmith update --ip|--ipa"
  "feedsmith --ver|--version"
  "feedsmith update --bun|--bundle-id"
  "feedsmith update --bundle-id com.example.notes |builds/ source.json"
  "feedsmith new --bun|"
  "feedsmith verify |builds/ source.json"
  "feedsmith verify source.json --format |json text"
  "feedsmith verify source.json --ipa |Notes.ipa Other.IPA builds/"
  "feedsmith verify source.json --ipa Notes.ipa |Notes.ipa Other.IPA builds/"
  "feedsmith verify --format json |builds/ source.json"
  "feedsmith verify source.json |"
  "feedsmith remove |builds/ source.json"
  "feedsmith remove source.json --bu|--build --bundle-id"
  "feedsmith news remove source.json --bu|"
)

for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=$(sorted_lines ${case#*|})
  # fish 4 adds fuzzy matches (`--ip` also offers options that merely contain "ip") after the
  # ones that start with the word; the offers that complete the word are what the script decides.
  word=${line##* }
  actual=$(fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$script" "$line" 2>&1 | cut -f1 |
    awk -v word="$word" 'index($0, word) == 1' | sort)
  [[ $actual == "$expected" ]] || fail "after '$line': expected [$(echo $expected)], got [$(echo $actual)]"
done

finish
