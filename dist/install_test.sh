#!/usr/bin/env bash
# Installs the build into a scratch root, as `make install DESTDIR=...`
# does, and checks what lands there: exactly the expected files with their
# modes, the service unit starting the installed program, and the installed
# programs running.
#   install_test.sh BUILD_DIR SCRATCH_ROOT PREFIX
set -euo pipefail
build=$1 root=$2 prefix=$3
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$root"
DESTDIR=$root cmake --install "$build" >/dev/null

expected=$(sed "s|@|$prefix/|" <<'LIST'
755 @bin/cvsync
755 @bin/md2html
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
grep -qx "ExecStart=$prefix/bin/cvsync" "$installed/lib/systemd/user/cvsync@.service" ||
  fail "cvsync@.service does not start $prefix/bin/cvsync"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
