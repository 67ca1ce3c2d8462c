#!/usr/bin/env bash
# The publication job done by hand, as the peers of cvsync's first-publication
# run: every export of every document downloaded with curl, one process per
# export, into OUTDIR under its object key, then the files uploaded.
#   peers.sh aws OUTDIR      one `aws s3 cp` per file
#   peers.sh rclone OUTDIR   one `rclone copy` of OUTDIR
# Settings come from the environment (run.sh sets them):
#   BENCH_CA        the test CA's certificate (PEM)
#   BENCH_EXPORT    base URL of the export service, https://HOST:PORT
#   BENCH_DOCS      the documents, "name:id" separated by spaces
#   BENCH_FORMATS   the formats, separated by spaces
#   BENCH_S3        base URL of the S3 endpoint (path-style buckets)
#   BENCH_BUCKET    the bucket
#   BENCH_AK, BENCH_SK        the access key pair
#   BENCH_AWS_CONFIG          aws-cli config file (aws only)
set -euo pipefail
tool=$1
out=$2
mkdir -p "$out"

for doc in $BENCH_DOCS; do
  for format in $BENCH_FORMATS; do
    curl -fsSL --cacert "$BENCH_CA" -o "$out/varnholt-cv-${doc%%:*}.$format" \
      "$BENCH_EXPORT/document/d/${doc#*:}/export?format=$format"
  done
done

case $tool in
  aws)
    for file in "$out"/*; do
      AWS_CONFIG_FILE=$BENCH_AWS_CONFIG AWS_SHARED_CREDENTIALS_FILE=/dev/null \
        AWS_ACCESS_KEY_ID=$BENCH_AK AWS_SECRET_ACCESS_KEY=$BENCH_SK AWS_CA_BUNDLE=$BENCH_CA \
        /usr/bin/aws --endpoint-url "$BENCH_S3" s3 cp --no-progress --only-show-errors \
        "$file" "s3://$BENCH_BUCKET/${file##*/}"
    done
    ;;
  rclone)
    # The SDK under rclone cannot take a CA bundle alongside rclone's own
    # transport, so the CA reaches Go through SSL_CERT_FILE instead.
    env -u AWS_CA_BUNDLE SSL_CERT_FILE="$BENCH_CA" RCLONE_CONFIG=/dev/null \
      /usr/bin/rclone copy "$out" ":s3:$BENCH_BUCKET" --s3-provider Other \
      --s3-endpoint "$BENCH_S3" --s3-force-path-style=true --s3-region auto \
      --s3-access-key-id "$BENCH_AK" --s3-secret-access-key "$BENCH_SK" \
      --s3-no-check-bucket --s3-no-head --no-check-dest --s3-upload-cutoff 100M --ignore-checksum \
      --retries 1 --low-level-retries 1
    ;;
  *)
    echo "peers.sh: unknown peer $tool" >&2
    exit 2
    ;;
esac
