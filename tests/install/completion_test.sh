#!/usr/bin/env bash
# The bash completion of both programs: commands, every option their --help
# names, the values of the options that take a word, and the files offered.
#
#   completion_test.sh TINDREL TINDREL_CLI DATA_DIR
set -uo pipefail
tindrel=$1 cli=$2 data=$3

helpers=/usr/share/bash-completion/bash_completion
[[ -f $helpers ]] || { echo "FAIL: bash-completion is not installed ($helpers)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/files/sub"
ln -s "$tindrel" "$scratch/bin/tindrel"
ln -s "$cli" "$scratch/bin/tindrel-cli"
touch "$scratch/files/a.png" "$scratch/files/B.PNG" "$scratch/files/notes.txt"
export PATH=$scratch/bin:$PATH

# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$data/completions/tindrel"
# shellcheck source=/dev/null
source "$data/completions/tindrel-cli"

# compopt works only while bash itself runs a completion.
compopt() { :; }

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# The words offered for a command line that ends where the cursor is, sorted.
complete_line() {
    local line=$1 function
    function=$(complete -p "${line%% *}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
    local line=$1 expected=$2 got
    got=$(complete_line "$line" | tr '\n' ' ')
    [[ $got == "$expected " ]] || fail "'$line' offers '$got', not '$expected'"
}

# Every long option a --help names is offered after a dash.
options_in() {
    grep -oE '(^|[[:space:],[])--[a-z][a-z0-9-]*' | sed 's/^[[:space:],[]//' | sort -u
}
expect_all_options() {
    local line=$1 help=$2 option offered
    offered=$(complete_line "$line")
    while read -r option; do
        grep -qxF -- "$option" <<<"$offered" || fail "'$line' does not offer $option"
    done < <(options_in <<<"$help")
}

expect "tindrel-cli " "--help --version compress info recode"
expect "tindrel-cli com" "compress"
for command in compress info recode; do
    expect_all_options "tindrel-cli $command -" "$("$cli" "$command" --help)"
done
expect "tindrel-cli compress --dry" "--dry-run"
expect "tindrel-cli compress --nu" "--null"
expect "tindrel-cli compress --effort " "max standard strong"
expect "tindrel-cli compress a.png --effort=st" "standard strong"
expect "tindrel-cli compress --strip " "all safe"
expect "tindrel-cli compress --strip=s" "safe"
expect "tindrel-cli compress --jobs " ""
expect "tindrel-cli compress -j " ""
expect "tindrel-cli recode --interlace " "adam7 none"
expect "tindrel-cli recode --filters sub,p" "sub,paeth"
expect_all_options "tindrel -" "$("$tindrel" --help)"
expect "tindrel --v" "--version"

# Pictures and folders are offered, other files not; --out-dir wants a folder.
cd "$scratch/files" || exit 1
expect "tindrel-cli compress " "B.PNG a.png sub"
expect "tindrel-cli compress --out-dir " "sub"
expect "tindrel-cli compress --out-dir=" "sub"
expect "tindrel-cli compress --out " "B.PNG a.png notes.txt sub"
expect "tindrel-cli compress --files-from " "B.PNG a.png notes.txt sub"
expect "tindrel " "B.PNG a.png sub"
expect "tindrel -- " "B.PNG a.png sub"

((failed == 0)) && echo "completion checked"
exit "$failed"
