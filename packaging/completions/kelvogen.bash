# bash completion for kelvogen: stylesheets (and the folders on the way to
# them) first, any file only when no stylesheet matches, and the options.
_kelvogen() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--no-dialog --view --each --help --version' -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -X '!*.[cC][sS][sS]' -- "$cur"; compgen -d -- "$cur")
  if ((${#COMPREPLY[@]} == 0)); then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -F _kelvogen kelvogen
