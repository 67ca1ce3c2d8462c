#!/usr/bin/env bash
# systemd-analyze verify on the installed user units, as instance cv (a run
# in ~/cv), with the drop-in that hooks the failure notices on the service:
# syntax, known settings, the programs to start, the unit OnFailure= names
# and the manual page named by Documentation=. Skipped (status 77) where
# systemd-analyze is missing or cannot start its offline manager.
#   units_test.sh SCRATCH_ROOT PREFIX
set -euo pipefail
root=$1 prefix=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed (Debian package systemd)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/cv" "$work/runtime" "$work/units"
chmod 700 "$work/runtime"
units=$root$prefix/lib/systemd/user
# The service names the program by its installed path, which here lies
# below the scratch root.
sed "s|^ExecStart=$prefix/|ExecStart=$root$prefix/|" "$units/cvsync@.service" >"$work/units/cvsync@.service"
cp "$units/cvsync@.timer" "$units/cvsync-notify@.service" "$units/cvsync-mail@.service" "$work/units/"
ln -s cvsync@.service "$work/units/cvsync@cv.service"
ln -s cvsync@.timer "$work/units/cvsync@cv.timer"
ln -s cvsync-notify@.service "$work/units/cvsync-notify@cv.service"
ln -s cvsync-mail@.service "$work/units/cvsync-mail@cv.service"
mkdir "$work/units/cvsync@.service.d"
printf '[Unit]\nOnFailure=cvsync-notify@%%i.service cvsync-mail@%%i.service\n' >"$work/units/cvsync@.service.d/notify.conf"

man_check=yes
if ! command -v man >/dev/null; then
  echo "note: man is not installed (Debian package man-db): Documentation= is not looked up"
  man_check=no
fi
status=0
out=$(cd "$work/units" && HOME=$work/home XDG_RUNTIME_DIR=$work/runtime MANPATH=$root$prefix/share/man \
  systemd-analyze --user verify --man=$man_check cvsync@cv.timer cvsync@cv.service cvsync-notify@cv.service \
    cvsync-mail@cv.service 2>&1) ||
  status=$?
if [[ $out == *"Failed to initialize manager"* ]]; then
  echo "SKIPPED: systemd-analyze cannot run here: $out"
  exit 77
fi
if [ $status -ne 0 ] || [ -n "$out" ]; then
  echo "FAILED: systemd-analyze verify (status $status):"
  echo "$out"
  exit 1
fi
echo "systemd-analyze verify: cvsync@cv.timer, cvsync@cv.service with OnFailure=, cvsync-notify@cv.service and cvsync-mail@cv.service pass"
