# Bash completion for the programs of the Tessary suite: drive letters and DOS paths, found
# through the drives (host directories and disk images alike) by the helper tessary-complete
# that sits beside the programs, and the options that each program's --help lists. A path is
# offered in single quotes, as the shell must pass it on (a backslash or a * unquoted would
# be taken by the shell); inside double quotes it stays in double quotes.

# The helper beside the program `$1` (through the link in bin/ to the suite's folder).
_tessary_helper() {
  local program
  program=$(type -P "$1") || return 1
  program=$(readlink -f "$program") || return 1
  printf '%s\n' "${program%/*}/tessary-complete"
}

# The word before the cursor as typed, quotes and all: the text since the last blank that is
# not inside quotes.
_tessary_typed_word() {
  local line=${COMP_LINE:0:COMP_POINT} word= quote= c i
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
      [[ $c == "$quote" ]] && quote=
      word+=$c
    elif [[ $c == [\'\"] ]]; then
      quote=$c
      word+=$c
    elif [[ $c == [[:blank:]] ]]; then
      word=
    else
      word+=$c
    fi
  done
  printf '%s' "$word"
}

# `$1` with every character that the shell would take escaped by a backslash.
_tessary_escaped() {
  local text=$1 out= c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    [[ $c == [\\\ \*\?\[\]\'\"\$\`\&\;\|\<\>\(\)\{\}\#\~\!] ]] && out+=\\
    out+=$c
  done
  printf '%s' "$out"
}

_tessary() {
  local typed text mode=plain cur before candidate directories=0
  local -a found=() reply=()
  typed=$(_tessary_typed_word)
  cur=${COMP_WORDS[COMP_CWORD]}
  # What the shell passes on for the word. A lone backslash outside single quotes is a DOS
  # separator as typed; a doubled one is what the completion wrote there.
  case $typed in
    \'*) mode=single text=${typed//\'/} ;;
    \"*) mode=double text=${typed//\"/} text=${text//\\\\/\\} ;;
    *) text=${typed//\\\\/\\} ;;
  esac
  if [[ $text == /* ]]; then
    while IFS= read -r candidate; do
      [[ ${candidate^^} == "${text^^}"* ]] && reply+=("$candidate")
    done < <("$1" --help 2>/dev/null | grep -o '/[A-Z][A-Z]*' | sort -u)
    COMPREPLY=("${reply[@]}")
    return 0
  fi
  [[ $text == [+-]* ]] && return 0
  local helper
  helper=$(_tessary_helper "$1") || return 0
  mapfile -t found < <("$helper" "$text" 2>/dev/null)
  # The shell replaces only its own last word, which begins after a ':' outside quotes; what
  # lies before it stays as typed.
  before=${typed%"$cur"}
  for candidate in "${found[@]}"; do
    [[ $candidate == *\\ ]] && directories=$((directories + 1))
    case $mode in
      single) reply+=("'$candidate") ;;
      double)
        candidate=${candidate//\\/\\\\}
        candidate=${candidate//\$/\\\$}
        reply+=("\"${candidate//\`/\\\`}")
        ;;
      *)
        if [[ -z $before ]]; then
          reply+=("'$candidate$([[ $candidate == *\\ ]] || echo \')")
        else
          candidate=$(_tessary_escaped "$candidate")
          [[ $candidate == "$before"* ]] && reply+=("${candidate#"$before"}")
        fi
        ;;
    esac
  done
  # A directory stays open for the next name; a file ends the word.
  ((${#reply[@]} == 1 && directories == 0)) || compopt -o nospace 2>/dev/null
  COMPREPLY=("${reply[@]}")
}

complete -F _tessary replix reloka flago zapf pruna lista
