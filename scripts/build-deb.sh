#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage from a copy of the
# checkout in build/deb/, where every by-product stays; the finished
# cvsync_<version>_<arch>.deb goes to the checkout root. Then lintian,
# which fails the build on an error.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
stage=$repo/build/deb
rm -rf "$stage"
mkdir -p "$stage/cvsync"
tar -C "$repo" -cf - --exclude=./.git --exclude='./build*' --exclude=./.demo --exclude=./node_modules \
  --exclude='./*.deb' . | tar -C "$stage/cvsync" -xf -

(cd "$stage/cvsync" && DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)} dpkg-buildpackage -b -us -uc)

version=$(cd "$stage/cvsync" && dpkg-parsechangelog -S Version)
deb=cvsync_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb
rm -f "$repo"/cvsync_*.deb
mv "$stage/$deb" "$repo/"
echo "built $deb"
lintian --fail-on error "$repo/$deb"
