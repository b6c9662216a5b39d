#!/usr/bin/env bash
# The manual pages are in step with the programs: every option and command that
# --help names is in the page, and man renders the pages without a warning.
#
#   manual_pages_test.sh TINDREL TINDREL_CLI DATA_DIR
set -euo pipefail
tindrel=$1 cli=$2 data=$3

options_in() {
    grep -oE '(^|[[:space:],[])--?[a-z][a-z0-9-]*' | sed 's/^[[:space:],[]//' | sort -u
}

# Reads the words from standard input. The page is rendered wide enough that
# no line, and so no word, is broken.
check_page() {
    local page=$1 status=0 warnings text word
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "FAIL: man warns about $page: $warnings" >&2
        status=1
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$page" | col -b)
    while read -r word; do
        if ! grep -qwF -- "$word" <<<"$text"; then
            echo "FAIL: $(basename "$page") lacks $word" >&2
            status=1
        fi
    done
    return "$status"
}

failed=0
"$tindrel" --help | options_in | check_page "$data/tindrel.1" || failed=1

overview=$("$cli" --help)
commands=$(sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p' <<<"$overview")
[[ -n $commands ]] || { echo "FAIL: tindrel-cli --help lists no command" >&2; exit 1; }
{
    options_in <<<"$overview"
    for command in $commands; do
        echo "$command"
        "$cli" "$command" --help | options_in
    done
} | check_page "$data/tindrel-cli.1" || failed=1

((failed == 0)) && echo "manual pages checked"
exit "$failed"
