#!/usr/bin/env bash
# Makes a throw-away certificate authority and one server certificate signed
# by it, for the loopback test servers.
#   make_test_ca.sh OUTDIR NAME...   (a NAME of digits and dots is an IP address)
# Writes OUTDIR/ca.pem, OUTDIR/server.pem and OUTDIR/server.key. Existing
# files are kept, so concurrent callers should use their own OUTDIR.
set -euo pipefail
out=$1
shift
mkdir -p "$out"
[ -s "$out/server.pem" ] && exit 0
san=""
for name in "$@"; do
  if [[ $name =~ ^[0-9.]+$ ]]; then san+="IP:$name,"; else san+="DNS:$name,"; fi
done
san=${san%,}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=cvsync test CA" \
  -keyout "$tmp/ca.key" -out "$tmp/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$tmp/server.key" -out "$tmp/server.csr" 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$tmp/ext"
openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" -CAcreateserial \
  -days 3650 -extfile "$tmp/ext" -out "$tmp/server.pem" 2>/dev/null
cp "$tmp/ca.pem" "$tmp/server.key" "$out/"
mv "$tmp/server.pem" "$out/server.pem"
