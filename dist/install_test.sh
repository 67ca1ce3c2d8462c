#!/usr/bin/env bash
# Installs the build into a scratch root as `make install DESTDIR=...` does
# (scripts/install.sh) and checks what lands there: exactly the expected
# files with their modes, the programs stripped, the service unit starting
# the installed program, and the installed programs running. Before that,
# `make install` and `make uninstall` in other scratch roots: install writes
# over no file of another, and uninstall removes what the install put there
# unchanged and the directories it made, puts back what it moved aside, and
# touches nothing else.
#   install_test.sh BUILD_DIR SCRATCH_ROOT PREFIX
set -euo pipefail
build=$1 root=$2 prefix=$3
installer=$(cd "$(dirname "$0")/.." && pwd)/scripts/install.sh
fail() { echo "FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
# The installs below rewrite the build's install records; a developer's
# own `make install` keeps its records for `make uninstall`.
records=(install_manifest.txt install_record.txt)
for record in "${records[@]}"; do
  [ ! -e "$build/$record" ] || cp -p "$build/$record" "$work/$record"
done
restore_records() {
  for record in "${records[@]}"; do
    if [ -e "$work/$record" ]; then cp -p "$work/$record" "$build/$record"; else rm -f "$build/$record"; fi
  done
  rm -rf "$work"
}
trap restore_records EXIT

tree() { (cd "$1" && find . | LC_ALL=C sort); }
install_into() { DESTDIR=$1 "$installer" install "$build" >/dev/null; }
uninstall_from() { DESTDIR=$1 "$installer" uninstall "$build" >/dev/null; }

# Into an empty root: uninstall leaves it empty.
scratch=$work/empty
mkdir "$scratch"
install_into "$scratch"
[ -x "$scratch$prefix/bin/cvsync" ] || fail "nothing installed into $scratch"
# Another root's uninstall touches neither this one nor its own files of
# the same names, which this build never wrote.
other=$work/other
mkdir -p "$other$prefix/bin"
echo theirs >"$other$prefix/bin/cvsync"
status=0
uninstall_from "$other" 2>"$work/err" || status=$?
[ $status -eq 1 ] && grep -qF "nothing was installed below $other from this build" "$work/err" ||
  fail "uninstall below $other: status $status, $(cat "$work/err")"
[ "$(cat "$other$prefix/bin/cvsync")" = theirs ] || fail "uninstall below $other removed its own cvsync"
[ -x "$scratch$prefix/bin/cvsync" ] || fail "uninstall below $other removed $scratch$prefix/bin/cvsync"
uninstall_from "$scratch"
[ -z "$(ls -A "$scratch")" ] || fail "uninstall left in an empty root:
$(tree "$scratch")"

# Into a root that has some of the directories already, one of them empty
# and one with a file of its own; installed twice, as an upgrade does. The
# file a user then adds in a directory the install made keeps it, and so
# does an installed file the user changed, which uninstall names.
scratch=$work/used
mkdir -p "$scratch$prefix/bin" "$scratch$prefix/share/man/man1"
echo mine >"$scratch$prefix/bin/other"
before=$(tree "$scratch")
install_into "$scratch"
install_into "$scratch"
echo mine >"$scratch$prefix/share/doc/cvsync/examples/mine.json"
echo "# edited" >>"$scratch$prefix/lib/systemd/user/cvsync@.timer"
uninstall_from "$scratch" 2>"$work/err"
expected=$( (echo "$before"; for dir in share/doc share/doc/cvsync share/doc/cvsync/examples \
               share/doc/cvsync/examples/mine.json lib lib/systemd lib/systemd/user \
               lib/systemd/user/cvsync@.timer; do echo ".$prefix/$dir"; done) | LC_ALL=C sort)
[ "$(tree "$scratch")" = "$expected" ] || fail "uninstall from a used root left a different tree:
$(diff <(echo "$expected") <(tree "$scratch"))"
grep -qF -- "-- Left: $scratch$prefix/lib/systemd/user/cvsync@.timer (not the file the install wrote there)" \
  "$work/err" || fail "uninstall did not name the changed file it left: $(cat "$work/err")"

# Into a root where another program's md2html and its manual page stand, as
# md4c's own build installs them: refused, nothing touched; with REPLACE=1
# they are moved aside, and uninstall puts them back.
scratch=$work/foreign
mkdir -p "$scratch$prefix/bin" "$scratch$prefix/share/man/man1"
echo "md4c's md2html" >"$scratch$prefix/bin/md2html"
echo "md4c's manual" >"$scratch$prefix/share/man/man1/md2html.1"
before=$(tree "$scratch")
status=0
install_into "$scratch" 2>"$work/err" || status=$?
[ $status -eq 1 ] || fail "install over another program's files: status $status"
for file in bin/md2html share/man/man1/md2html.1; do
  grep -qF "$scratch$prefix/$file is there already, and this build did not install it" "$work/err" ||
    fail "a refused install did not name $file: $(cat "$work/err")"
done
grep -qF "make install REPLACE=1" "$work/err" || fail "a refused install did not say how to go on"
[ "$(tree "$scratch")" = "$before" ] || fail "a refused install changed the tree:
$(diff <(echo "$before") <(tree "$scratch"))"
DESTDIR=$scratch REPLACE=1 "$installer" install "$build" >"$work/out"
for file in bin/md2html share/man/man1/md2html.1; do
  grep -qxF -- "-- Moved aside: $scratch$prefix/$file -> $scratch$prefix/$file.before-cvsync" "$work/out" ||
    fail "install with REPLACE=1 did not say where $file went: $(cat "$work/out")"
done
[ "$(cat "$scratch$prefix/bin/md2html.before-cvsync")" = "md4c's md2html" ] || fail "md4c's md2html was not kept"
"$scratch$prefix/bin/md2html" -h >/dev/null 2>&1 || fail "this build's md2html was not installed"
uninstall_from "$scratch"
[ "$(tree "$scratch")" = "$before" ] || fail "uninstall did not restore the root it moved files aside in:
$(diff <(echo "$before") <(tree "$scratch"))"
[ "$(cat "$scratch$prefix/bin/md2html")" = "md4c's md2html" ] &&
  [ "$(cat "$scratch$prefix/share/man/man1/md2html.1")" = "md4c's manual" ] ||
  fail "uninstall did not put back md4c's files"

status=0
"$installer" uninstall "$work/empty" 2>"$work/err" || status=$?
[ $status -eq 1 ] && grep -q "install_record.txt is missing" "$work/err" ||
  fail "uninstall without a manifest: status $status, $(cat "$work/err")"

rm -rf "$root"
install_into "$root"

expected=$(sed "s|@|$prefix/|" <<'LIST'
755 @bin/cvsync
755 @bin/md2html
644 @lib/systemd/user/cvsync-mail@.service
644 @lib/systemd/user/cvsync-notify@.service
644 @lib/systemd/user/cvsync@.service
644 @lib/systemd/user/cvsync@.timer
644 @share/doc/cvsync/examples/config.json
644 @share/man/man1/cvsync.1
644 @share/man/man1/md2html.1
LIST
)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\.||' | LC_ALL=C sort | while read -r f; do
  echo "$(stat -c %a ".$f") $f"
done)
[ "$actual" = "$expected" ] || fail "installed files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual"))"

installed=$root$prefix
for program in cvsync md2html; do
  readelf -S "$build/$program" | grep -q '\.symtab' || fail "no symbol table in the built $program to strip"
  ! readelf -S "$installed/bin/$program" | grep -q '\.symtab' || fail "the installed $program is not stripped"
done
grep -qx "ExecStart=$prefix/bin/cvsync" "$installed/lib/systemd/user/cvsync@.service" ||
  fail "cvsync@.service does not start $prefix/bin/cvsync"

status=0
"$installed/bin/cvsync" -h >"$work/out" 2>"$work/err" || status=$?
[ $status -eq 0 ] || fail "cvsync -h ended with status $status"
[ ! -s "$work/out" ] || fail "cvsync -h wrote to standard output: $(cat "$work/out")"
printf 'Usage of %s:\n  -v\tenable debug logging\n' "$installed/bin/cvsync" >"$work/usage"
cmp -s "$work/err" "$work/usage" || fail "cvsync -h printed: $(cat "$work/err")"

printf '# Hi\n\nSome *text* -- "quoted".\n' >"$work/in.md"
printf '<h1 id="hi">Hi</h1>\n\n<p>Some <em>text</em> &ndash; &ldquo;quoted&rdquo;.</p>\n' >"$work/expected.html"
"$installed/bin/md2html" "$work/in.md" >"$work/file.html" || fail "md2html FILE failed"
"$installed/bin/md2html" <"$work/in.md" >"$work/stdin.html" || fail "md2html < FILE failed"
cmp "$work/expected.html" "$work/file.html" || fail "md2html FILE rendered: $(cat "$work/file.html")"
cmp "$work/expected.html" "$work/stdin.html" || fail "md2html < FILE rendered: $(cat "$work/stdin.html")"
echo "installed into $installed: $(wc -l <<<"$actual") files, programs run"
