#!/usr/bin/env bash
# Shows the whole job on this machine, without credentials: local stand-ins
# of the export service and of the bucket, and six runs of cvsync.
#   demo.sh BUILD_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cvsync=$(cd "$1" && pwd)/cvsync
servers=$repo/tests/servers
demo=$repo/.demo
rm -rf "$demo"
mkdir -p "$demo/exports" "$demo/bucket" "$demo/work"
source "$repo/scripts/stand-ins.sh"
stand_in_dir=$demo
trap stop_stand_ins EXIT

say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

say "Starting the stand-ins (HTTPS on loopback, with a test certificate authority)"
"$servers/make_test_ca.sh" "$demo/certs" localhost export-content.localhost accounts.localhost 127.0.0.1 demo.localhost '*.demo.localhost'
start_stand_in export /usr/bin/python3 "$servers/export_store.py" --root "$demo/exports" \
  --cert "$demo/certs/server.pem" --key "$demo/certs/server.key"
export_port=$port
start_stand_in s3 /usr/bin/python3 "$servers/s3_server.py" --dir "$demo/bucket" \
  --access-key DEMOKEY --secret demo-secret --endpoint-host demo.localhost \
  --cert "$demo/certs/server.pem" --key "$demo/certs/server.key"
s3_port=$port
echo "export service: https://localhost:$export_port   bucket: https://cv.demo.localhost:$s3_port"

cat > "$demo/work/config.json" <<JSON
{
  "cloudflare": {
    "account_id": "demo",
    "endpoint_domain": "localhost:$s3_port",
    "r2": {
      "public_api": "https://pub.demo.localhost/cv",
      "access_key_id": "DEMOKEY",
      "secret_access_key": "demo-secret"
    }
  },
  "documents": {
    "export_host": "localhost:$export_port",
    "dirs": { "output": "out", "archive": "archive" },
    "list": [
      { "name": "en", "id": "doc-en" },
      { "name": "de", "id": "doc-de" }
    ],
    "formats": ["md", "pdf", "html"]
  }
}
JSON
chmod 600 "$demo/work/config.json"   # it holds the bucket secret

write_exports() {  # version-of-en version-of-de
  cat > "$demo/exports/doc-en.md" <<MD
# Jane Doe

**Software Engineer**, 2019--2024 at "Example Corp"

- C++, Go and Python
- It's all about [clean code](https://example.com)

| Skill | Level |
|:--|--:|
| C++ | expert |

Version $1.
MD
  cat > "$demo/exports/doc-de.md" <<MD
# Jane Doe

**Softwareentwicklerin**, 2019--2024 bei „Example GmbH"

Version $2.
MD
  # The PDF exports: small but real files, each a page naming its version.
  /usr/bin/python3 "$servers/export_files.py" pdf "Jane Doe, CV (en), version $1" > "$demo/exports/doc-en.pdf"
  /usr/bin/python3 "$servers/export_files.py" pdf "Jane Doe, Lebenslauf (de), Version $2" > "$demo/exports/doc-de.pdf"
}

run_cvsync() {
  say "$1"
  echo "\$ cvsync -v"
  (cd "$demo/work" && SSL_CERT_FILE="$demo/certs/ca.pem" SSL_CERT_DIR="$demo/certs" \
     HTTPS_PROXY= https_proxy= "$cvsync" -v) && echo "(exit status 0)" || echo "(exit status $?)"
}

show_bucket() {
  /usr/bin/python3 - "$demo/bucket/index.json" <<'PY'
import json, sys
print("%-22s %6s  %-12s  %s" % ("key", "bytes", "sha256", "content type"))
for e in json.load(open(sys.argv[1])):
    print("%-22s %6d  %-12s  %s" % (e["key"], e["size"], e["sha256"][:12], e["content_type"]))
PY
}

write_exports 1 1
run_cvsync "Run 1: first publication of both documents"
run_cvsync "Run 2: nothing changed at the source"
write_exports 2 1
run_cvsync "Run 3: the English source changed"

say "In the bucket"
show_bucket

# The export service answers a document that is not shared with a redirect
# to its sign-in page: a web page, never published in place of the CV.
echo private > "$demo/exports/doc-de.state"
write_exports 2 2
run_cvsync "Run 4: the German document's link sharing was turned off (and it was edited)"
say "In the bucket: nothing changed"
show_bucket
rm "$demo/exports/doc-de.state"
run_cvsync "Run 5: sharing is back; the edit is published"

# Someone deletes an object in the bucket (by hand in the dashboard, by a
# lifecycle rule, by another tool), with a signed DeleteObject.
/usr/bin/python3 "$servers/s3_request.py" --port "$s3_port" --endpoint-host demo.localhost \
  --ca "$demo/certs/ca.pem" --access-key DEMOKEY --secret demo-secret delete cv varnholt-cv-en.pdf
say "In the bucket: varnholt-cv-en.pdf was deleted"
show_bucket
run_cvsync "Run 6: nothing changed at the source; the check of the bucket puts the deleted object back"
say "In the bucket: every object again"
show_bucket

say "In the output directory (current copies)"
ls -l "$demo/work/out"
say "In the archive (replaced copies, local time to the minute)"
ls -l "$demo/work/archive"
say "The published HTML rendering of en"
cat "$demo/work/out/en.html"
echo
echo "Everything stays in $demo for a closer look; the stand-ins are stopped now."
