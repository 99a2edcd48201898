#!/usr/bin/env bash
# The Debian package end to end: a release build of the tree, `cpack -G DEB`, the package
# unpacked with dpkg -x into a scratch directory, and the programs and pages run from there.
# Arguments: the source tree and a build directory for the release build.
set -euo pipefail
source_dir="$1"
build_dir="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF \
  >/dev/null
cmake --build "$build_dir" -j 4 >/dev/null
(cd "$build_dir" && rm -f ./*.deb && cpack -G DEB >/dev/null)
package=$(ls "$build_dir"/tessary_*.deb)

# Any error or warning of lintian fails the package (lintian's note about running as root is
# not one of them).
lint=$(lintian --fail-on error,warning --pedantic "$package" 2>&1) ||
  fail "lintian refuses the package: $lint"

depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6 libncursesw6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

dpkg -x "$package" "$scratch"
root="$scratch/usr"
for program in replix reloka flago zapf pruna lista guida tessary-install mkhelp mkfatimg; do
  version=$("$root/bin/$program" --version) || fail "$program --version failed"
  [[ "$version" == "$program V2.0 Jan 11 1993 (Tessary "* ]] || fail "$program: $version"
done
[ -f "$root/lib/tessary/TESSARY.HLP" ] || fail "no help file"
[ -f "$root/lib/tessary/HELP.GBA" ] || fail "no templates"

help=$("$root/bin/replix" --help) || fail "replix --help failed"
[[ "$help" == "replix - copy files"*Usage:*REPLIX*"Manual: man replix" ]] ||
  fail "replix --help: $help"

page=$(MANPAGER=cat MANWIDTH=80 man -l "$root/share/man/man1/replix.1.gz" 2>&1) ||
  fail "man -l failed: $page"
[[ "$page" == *"replix - copy files"* ]] || fail "man -l shows: $page"
[ -f "$root/share/man/man7/tessary.7.gz" ] || fail "no tessary(7)"
for file in copyright changelog.gz; do
  [ -f "$root/share/doc/tessary/$file" ] || fail "no $file in /usr/share/doc/tessary"
done
# GUIDA from the unpacked tree, with no drive set up, opens the help installed beside it.
socket="tessary-package-$$"
tmux -L "$socket" new-session -d -x 80 -y 25 \
  "cd '$scratch' && env -u TESSARY_DRIVES XDG_CONFIG_HOME='$scratch' '$root/bin/guida' TESSARY.HLP; echo \$? >'$scratch/guida.rc'; sleep 30"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do
  tmux -L "$socket" capture-pane -p | grep -q "T E S S A R Y" && break
  sleep 0.1
done
tmux -L "$socket" capture-pane -p | grep -q "T E S S A R Y" || fail "guida TESSARY.HLP shows: $(tmux -L "$socket" capture-pane -p)"
tmux -L "$socket" send-keys q
for _ in $(seq 50); do [ -s "$scratch/guida.rc" ] && break; sleep 0.1; done
[ "$(cat "$scratch/guida.rc" 2>/dev/null)" = 0 ] || fail "guida did not end with 0"

# Completion from the unpacked tree: a bash started here loads the installed script and
# completes a drive letter from the drive file.
completions="$root/share/bash-completion/completions"
for program in replix reloka flago zapf pruna lista; do
  [ -f "$completions/$program" ] || fail "no bash completion for $program"
done
mkdir -p "$scratch/config/tessary" "$scratch/drive-d"
echo "D=$scratch/drive-d" >"$scratch/config/tessary/drives"
completion=$(cd "$scratch" && env -i PATH="$root/bin:/usr/bin:/bin" XDG_CONFIG_HOME="$scratch/config" \
  bash --norc --noprofile -c "source '$completions/lista'
    COMP_LINE='lista D' COMP_POINT=7 COMP_WORDS=(lista D) COMP_CWORD=1
    _tessary lista D lista; printf '%s\\n' \"\${COMPREPLY[@]}\"" 2>&1) ||
  fail "completion failed: $completion"
[ "$completion" = "'D:\\" ] || fail "completion of 'lista D' offers: $completion"

echo "package test: $package passed"
