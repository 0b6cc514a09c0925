# Shared by the install tests: check reporting, a scratch directory, skipping,
# and the option lists that the built binary's help prints.
#
# A test sources this file, runs its checks with `fail` for each one that does
# not hold, and ends with `finish`. Exit status 77 tells CTest a test skipped.

set -u
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

skip() {
  echo "SKIP: $*"
  exit 77
}

finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# The option names (-o, --ipa, ..., -h, --help) that `feedsmith help COMMAND`
# lists, one a line, sorted. Option names are the words that start with "-"
# at the start of a line or after a space, comma or bracket.
help_options() {
  local binary=$1 command=$2
  "$binary" help "$command" 2>&1 | grep -oE '(^|[][ ,])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[][ ,]//' | sort -u
}

# Its words, sorted, one a line: how completion results are compared.
sorted_lines() {
  printf '%s\n' "$@" | sed '/^$/d' | sort
}

# "option<TAB>help text" for each option and argument that `feedsmith help
# COMMAND` lists.
# Help shows an option's text after its name and value, wrapped over more lines
# indented deeper than the names; the pieces are joined with single spaces.
help_texts() {
  local binary=$1 command=$2
  "$binary" help "$command" | awk '
    function flush() { if (option != "") print option "\t" text; option = "" }
    /^  +[-<]/ {
      flush()
      line = $0; sub(/^ +/, "", line)
      option = line; sub(/[ ,].*/, "", option)
      text = ""
      if (match(line, /  +/)) text = substr(line, RSTART + RLENGTH)
      next
    }
    /^      / && option != "" {
      piece = $0; sub(/^ +/, "", piece)
      text = text == "" ? piece : text " " piece
      next
    }
    { flush() }
    END { flush() }'
}
