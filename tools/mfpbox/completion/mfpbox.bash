# bash completion for mfpbox: the program itself says which commands and
# options may follow the words typed so far (mfpbox --completion-words).
_mfpbox() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local words
    words=$("${COMP_WORDS[0]}" --completion-words "${COMP_WORDS[@]:1:COMP_CWORD-1}" 2>/dev/null) ||
        return 0
    if [[ $cur != -* ]]; then
        words=$(grep -v '^-' <<<"$words")
    fi
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}
complete -o default -F _mfpbox mfpbox
