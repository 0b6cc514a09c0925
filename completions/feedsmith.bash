# bash completion for feedsmith.
#
# Completes the commands, the options of each command, an .ipa after --ipa, any
# file after -o and --version-description-file, a .json file as the source file
# of `update`, `remove` and `verify`, and
# the two formats after --format; a release's owner/repo is left to the user. Needs nothing from the bash-completion
# package, so it also works when sourced by hand.

_feedsmith_shared_options="--name --identifier --subtitle --description --website --icon --header --tint-color
  --app-name --app-developer --app-description --app-subtitle --app-icon --app-tint-color
  --app-category --app-screenshots --app-ipad-screenshots --version-date --version-description
  --version-description-file --version-download-url --download-url-base"

# Files matching the glob in $1, and directories to walk into.
_feedsmith_files() {
  local glob=$1 cur=$2
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  if [[ -n $glob ]]; then
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!$glob" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))  # directories included
  fi
}

# `news add` and `news remove`: the command, its options once each, a .json file as the source.
_feedsmith_news() {
  local cur=$1 prev=$2 sub= positional= i word
  local -a given=()
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $sub ]]; then
      [[ $word != -* ]] && sub=$word
      continue
    fi
    case $word in
      --id | --title | --caption | --date | --tint-color | --image-url | --url | --app | --lock-timeout | --format)
        given+=("$word"); ((i++))
        [[ ${COMP_WORDS[i]} == "=" ]] && ((i++)) ;;
      -*) given+=("$word") ;;
      =) ;;
      *) positional=$word ;;
    esac
  done
  if [[ -z $sub ]]; then
    COMPREPLY=($(compgen -W "add remove" -- "$cur"))
    return
  fi
  case $prev in
    --format) COMPREPLY=($(compgen -W "text json" -- "$cur")); return ;;
    --id | --title | --caption | --date | --tint-color | --image-url | --url | --app | --lock-timeout) return ;;
  esac
  local options
  case $sub in
    add) options="--id --title --caption --date --tint-color --image-url --url --app --lock-timeout --notify --dry-run
      --format -h --help" ;;
    remove) options="--id --lock-timeout --dry-run --format -h --help" ;;
    *) return ;;
  esac
  local -a offered=()
  for word in $options; do
    local seen= g
    for g in "${given[@]}"; do [[ $g == "$word" ]] && seen=1 && break; done
    [[ -z $seen ]] && offered+=("$word")
  done
  if [[ $cur != -* && -z $positional ]]; then
    _feedsmith_files "*.[jJ][sS][oO][nN]" "$cur"
  else
    COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
  fi
}

_feedsmith() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # bash splits "--ipa=App.ipa" at the "=" (it is in COMP_WORDBREAKS).
  if [[ $cur == "=" ]]; then
    cur=
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()

  # Find the command and what has been given after it.
  local command= positional= inScreenshots= i word
  local -a given=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $command ]]; then
      [[ $word != -* ]] && command=$word
      continue
    fi
    case $word in
      --app-screenshots | --app-ipad-screenshots | --featured-apps) inScreenshots=1; given+=("$word") ;;
      --bundle-id | --lock-timeout) inScreenshots=; given+=("$word"); ((i++))
        [[ ${COMP_WORDS[i]} == "=" ]] && ((i++)) ;;
      --ipa)
        # verify takes several packages after one --ipa, as new and update take screenshots.
        if [[ $command == verify ]]; then inScreenshots=1; given+=("$word"); continue; fi
        inScreenshots=; given+=("$word"); ((i++))
        [[ ${COMP_WORDS[i]} == "=" ]] && ((i++)) ;;
      -o | --format | --name | --identifier | --subtitle | --description | --website | --icon | --header | --tint-color | \
      --app-name | --app-developer | --app-description | --app-subtitle | --app-icon | \
      --app-tint-color | --app-category | --version-date | --version-description | \
      --version-description-file | --version-download-url | --download-url-base | --version | --build | \
      --keep-versions | --github-release | --asset)
        # Skip the value, written either as the next word or after "=".
        inScreenshots=; given+=("$word"); ((i++))
        [[ ${COMP_WORDS[i]} == "=" ]] && ((i++)) ;;
      -*) inScreenshots= ;;
      =) ;;
      *) [[ -z $inScreenshots ]] && positional=$word ;;
    esac
  done

  case $command in
    "")
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-h --help --version" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "new update remove verify news help" -- "$cur"))
      fi
      return 0 ;;
    help)
      # `help` takes one command name, and `help news` one of its commands.
      ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "new update remove verify news" -- "$cur"))
      ((COMP_CWORD == 3)) && [[ ${COMP_WORDS[2]} == news ]] && COMPREPLY=($(compgen -W "add remove" -- "$cur"))
      return 0 ;;
    news)
      _feedsmith_news "$cur" "$prev"
      return 0 ;;
    new | update | remove | verify) ;;
    *) return 0 ;;
  esac

  # The value of an option.
  case $prev in
    -o)
      [[ $command == new ]] && _feedsmith_files "" "$cur"
      return 0 ;;
    --version-description-file)
      _feedsmith_files "" "$cur"
      return 0 ;;
    --ipa)
      _feedsmith_files "*.[iI][pP][aA]" "$cur"
      return 0 ;;
    --format)
      COMPREPLY=($(compgen -W "text json" -- "$cur"))
      return 0 ;;
    --name | --identifier | --subtitle | --description | --website | --icon | --header | --tint-color | \
    --app-name | --app-developer | --app-description | --app-subtitle | --app-icon | \
    --app-tint-color | --app-category | --version-date | --version-description | \
    --version-download-url | --download-url-base | --version | --build | --keep-versions | \
    --github-release | --asset)
      return 0 ;;
    --bundle-id | --lock-timeout)
      return 0 ;;
  esac

  # Options, once each, except the screenshots and packages, which may be repeated.
  local options
  if [[ $command == new ]]; then
    options="-o --ipa --force --lock-timeout --dry-run --format --github-release --asset --prerelease
      $_feedsmith_shared_options -h --help"
  elif [[ $command == verify ]]; then
    options="--ipa --format --remote --all-versions -h --help"
  elif [[ $command == remove ]]; then
    options="--bundle-id --version --build --lock-timeout --dry-run --format -h --help"
  else
    options="--ipa --bundle-id --version --build --keep-versions --lock-timeout --dry-run --format --github-release
      --asset --prerelease $_feedsmith_shared_options --featured-apps --announce -h --help"
  fi
  local -a offered=()
  for word in $options; do
    local seen=
    if [[ $word != --app-screenshots && $word != --app-ipad-screenshots && $word != --featured-apps &&
      $word != --ipa ]]; then
      local g
      for g in "${given[@]}"; do [[ $g == "$word" ]] && seen=1 && break; done
    fi
    [[ -z $seen ]] && offered+=("$word")
  done

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
  elif [[ -n $inScreenshots && $command == verify ]]; then
    _feedsmith_files "*.[iI][pP][aA]" "$cur"  # more packages
  elif [[ -n $inScreenshots ]]; then
    return 0  # screenshot addresses
  elif [[ $command != new && -z $positional ]]; then
    _feedsmith_files "*.[jJ][sS][oO][nN]" "$cur"
  else
    COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
  fi
  return 0
}

complete -F _feedsmith feedsmith
