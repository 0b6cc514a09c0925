# fish completion for feedsmith.
#
# Completes the commands, the options of each command with their help texts, an
# .ipa after --ipa, any file after -o, a .json file as the source file of
# `update`, `remove`, `verify` and the news commands, and the two formats after --format.

complete -c feedsmith -f

# Directories, and the files whose name ends in the suffix $argv[1] (any letter case).
function __feedsmith_files -a suffix
    # fish puts a "--ipa=" of the token back in front of each completion itself.
    set -l token (string replace -r -- '^--[^=]*=' '' (commandline -ct))
    for path in $token*
        if test -d $path
            printf '%s/\n' $path
        else if string match -qi -- "*$suffix" $path
            printf '%s\n' $path
        end
    end
end

# True while `update`, `remove` or `verify` still lacks its source file: no word after it
# so far is neither an option nor an option's value (screenshot addresses, and
# the packages after verify's --ipa, are values too).
function __feedsmith_wants_source
    set -l words (commandline -opc)
    # `news remove` completes its source file with the other news commands.
    contains -- news $words; and return 1
    set -l index (contains -i -- update $words); or set index (contains -i -- verify $words); or set index (contains -i -- remove $words); or return 1
    set -l screenshots 0
    set -l skip 0
    for word in $words[(math $index + 1)..-1]
        if test $skip = 1
            set skip 0
        else if contains -- $word --app-screenshots --app-ipad-screenshots --featured-apps
            set screenshots 1
        else if test $word = --ipa; and test $words[$index] = verify
            set screenshots 1
        else if string match -q -- '--*=*' $word
            set screenshots 0
        else if string match -q -- '-*' $word
            set screenshots 0
            contains -- $word -h --help --dry-run --prerelease --remote --all-versions; or set skip 1
        else if test $screenshots = 0
            return 1
        end
    end
    # Right after screenshot addresses, another word is one more address.
    test $screenshots = 0
end

# True right after verify's --ipa and the packages that follow it: another word is one more package.
function __feedsmith_in_packages
    set -l words (commandline -opc)
    contains -- verify $words; or return 1
    for word in $words[-1..1]
        string match -q -- '-*' $word; and begin; test $word = --ipa; return; end
    end
    return 1
end

# Commands, and `help COMMAND`.
complete -c feedsmith -n __fish_use_subcommand -a new -d 'Create a new Korvane source, optionally from a provided .ipa file.'
complete -c feedsmith -n __fish_use_subcommand -a update -d 'Update an existing Korvane source.'
complete -c feedsmith -n __fish_use_subcommand -a remove -d 'Remove an app, or one version of it, from a Korvane source.'
complete -c feedsmith -n __fish_use_subcommand -a verify -d 'Check a Korvane source for problems, optionally against .ipa files.'
complete -c feedsmith -n __fish_use_subcommand -a news -d 'Add or remove the news entries of an existing Korvane source.'
complete -c feedsmith -n __fish_use_subcommand -a help -d 'Show the help of a command.'
complete -c feedsmith -n '__fish_seen_subcommand_from help; and not __fish_seen_subcommand_from new update remove verify news' -a 'new update remove verify news'
set -l news_wants_command '__fish_seen_subcommand_from news; and not __fish_seen_subcommand_from add remove'
complete -c feedsmith -n $news_wants_command -a add -d 'Add a news entry to a source, or replace the one with its identifier.'
complete -c feedsmith -n $news_wants_command -a remove -d 'Remove a news entry from a source.'
set -l news_add '__fish_seen_subcommand_from news; and __fish_seen_subcommand_from add'
set -l news_any '__fish_seen_subcommand_from news; and __fish_seen_subcommand_from add remove'
complete -c feedsmith -n $news_any -k -a '(__feedsmith_files .json)'
complete -c feedsmith -n $news_any -l id -x -d "The news entry's identifier."
complete -c feedsmith -n $news_any -l dry-run -d 'Make every check and show the change to the source as a diff, but write nothing.'
complete -c feedsmith -n $news_any -l format -x -a 'text json' -d 'How to report what was done: text, or json for scripts.'
complete -c feedsmith -n $news_any -l lock-timeout -x -d 'How long to wait for another run that holds the source file, in seconds.'
complete -c feedsmith -n $news_add -l title -x -d "The news entry's title."
complete -c feedsmith -n $news_add -l caption -x -d 'The text of the news entry.'
complete -c feedsmith -n $news_add -l date -x -d 'The date of the news entry; now when absent.'
complete -c feedsmith -n $news_add -l tint-color -x -d "A hexadecimal string representing the news entry's tint color."
complete -c feedsmith -n $news_add -l image-url -x -d "A URL pointing to the news entry's image."
complete -c feedsmith -n $news_add -l url -x -d 'A URL the news entry links to.'
complete -c feedsmith -n $news_add -l app -x -d 'The bundle identifier of the listed app the news entry opens.'
complete -c feedsmith -n $news_add -l notify -d 'Ask clients to notify their users of the news entry.'
complete -c feedsmith -s h -l help -d 'Show help information.'
complete -c feedsmith -n __fish_use_subcommand -l version -d 'Show the version.'

# Options of one command.
complete -c feedsmith -n '__fish_seen_subcommand_from new' -s o -r -F -d 'The output destination.'
complete -c feedsmith -n '__fish_seen_subcommand_from new' -l ipa -x -k -a '(__feedsmith_files .ipa)' -d 'An .ipa, or a folder of them, to add to the source during creation.'
complete -c feedsmith -n '__fish_seen_subcommand_from new' -l force -d 'Replace the file at the output location even when it is not empty.'
complete -c feedsmith -n '__fish_seen_subcommand_from update' -l ipa -x -k -a '(__feedsmith_files .ipa)' -d 'An .ipa, or a folder of them, to add.'
complete -c feedsmith -n '__fish_seen_subcommand_from update' -l bundle-id -x -d 'The bundle identifier of the listed app that the app options edit.'
complete -c feedsmith -n '__fish_seen_subcommand_from update' -l version -x -d 'The listed version that the version options edit.'
complete -c feedsmith -n '__fish_seen_subcommand_from update' -l build -x -d 'The build of that version.'
complete -c feedsmith -n '__fish_seen_subcommand_from update' -l keep-versions -x -d 'Keep only this many of the newest versions of each app.'
complete -c feedsmith -n '__fish_seen_subcommand_from update' -l featured-apps -x -d 'The bundle identifiers of the listed apps the source features, in order.'
complete -c feedsmith -n '__fish_seen_subcommand_from update' -l announce -d 'With --ipa or --github-release: add a news entry announcing each imported version.'
# `news remove` is another command: its word must not bring the options of `remove`.
set -l remove '__fish_seen_subcommand_from remove; and not __fish_seen_subcommand_from news'
complete -c feedsmith -n $remove -l bundle-id -x -d 'The bundle identifier of the app to remove.'
complete -c feedsmith -n $remove -l version -x -d 'The version to remove instead of the whole app.'
complete -c feedsmith -n $remove -l build -x -d 'The build of that version.'
complete -c feedsmith -n $remove -l lock-timeout -x -d 'How long to wait for another run that holds the source file, in seconds.'
complete -c feedsmith -n '__fish_seen_subcommand_from new update' -l dry-run -d 'Make every check and show the change to the source as a diff, but write nothing.'
complete -c feedsmith -n $remove -l dry-run -d 'Make every check and show the change to the source as a diff, but write nothing.'
complete -c feedsmith -n '__fish_seen_subcommand_from new update' -l format -x -a 'text json' -d 'How to report what was done: text, or json for scripts.'
complete -c feedsmith -n $remove -l format -x -a 'text json' -d 'How to report what was done: text, or json for scripts.'
complete -c feedsmith -n '__fish_seen_subcommand_from new update' -l github-release -x -d 'A GitHub release whose .ipa assets to add: owner/repo or owner/repo@tag.'
complete -c feedsmith -n '__fish_seen_subcommand_from new update' -l asset -x -d 'With --github-release: only the .ipa assets matching this pattern.'
complete -c feedsmith -n '__fish_seen_subcommand_from new update' -l prerelease -d 'With --github-release and no tag: the newest release, also a prerelease.'
complete -c feedsmith -n '__fish_seen_subcommand_from verify' -l ipa -x -k -a '(__feedsmith_files .ipa)' -d 'An .ipa the source must describe.'
complete -c feedsmith -n '__fish_seen_subcommand_from verify' -l format -x -a 'text json' -d 'How to write the findings: text or json.'
complete -c feedsmith -n '__fish_seen_subcommand_from verify' -l remote -d 'Also check the packages and images the source points to.'
complete -c feedsmith -n '__fish_seen_subcommand_from verify' -l all-versions -d 'With --remote: the package of every version, not only the newest.'
complete -c feedsmith -n __feedsmith_in_packages -k -a '(__feedsmith_files .ipa)'
complete -c feedsmith -n __feedsmith_wants_source -k -a '(__feedsmith_files .json)'

# Options both commands share.
set -l both '__fish_seen_subcommand_from new update'
complete -c feedsmith -n $both -l lock-timeout -x -d 'How long to wait for another run that holds the source file, in seconds.'
complete -c feedsmith -n $both -l name -x -d 'The name of the source.'
complete -c feedsmith -n $both -l identifier -x -d "The source's unique reverse-DNS identifier, by which clients keep their subscriptions (such as com.example.apps)."
complete -c feedsmith -n $both -l subtitle -x -d 'A short tagline for your source.'
complete -c feedsmith -n $both -l description -x -d 'A marketing description of your source.'
complete -c feedsmith -n $both -l website -x -d 'A website with more information about your source.'
complete -c feedsmith -n $both -l icon -x -d "A URL pointing to your source's icon."
complete -c feedsmith -n $both -l header -x -d "A URL pointing to your source's header image."
complete -c feedsmith -n $both -l tint-color -x -d "A hexadecimal string representing your source's preferred tint color."
complete -c feedsmith -n $both -l app-name -x -d 'The name of the app.'
complete -c feedsmith -n $both -l app-developer -x -d "The name of the app's developer."
complete -c feedsmith -n $both -l app-description -x -d 'A marketing description about your app.'
complete -c feedsmith -n $both -l app-subtitle -x -d 'A short tagline for your app.'
complete -c feedsmith -n $both -l app-icon -x -d "A URL pointing to your app's icon."
complete -c feedsmith -n $both -l app-tint-color -x -d "A hexadecimal string representing your app's tint color."
complete -c feedsmith -n $both -l app-category -x -d 'The Korvane category that best represents your app.'
complete -c feedsmith -n $both -l app-screenshots -x -d "Screenshots representing your app's UI."
complete -c feedsmith -n $both -l app-ipad-screenshots -x -d 'Screenshots of your app on iPad; with them, the app lists its screenshots per device.'
complete -c feedsmith -n $both -l version-date -x -d 'The release date for this app version.'
complete -c feedsmith -n $both -l version-description -x -d "A description of what's changed in this app version."
complete -c feedsmith -n $both -l version-description-file -r -F -d "A UTF-8 file with what's changed in this app version; - reads standard input."
complete -c feedsmith -n $both -l version-download-url -x -d 'The URL where the provided .ipa will be hosted.'
complete -c feedsmith -n $both -l download-url-base -x -d 'The URL the .ipa files will be hosted under.'
