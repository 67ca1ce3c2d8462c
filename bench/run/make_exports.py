#!/usr/bin/python3
"""Writes the exports of a few CV documents, the same bytes on every call.

    make_exports.py DIR ID...

For each ID writes DIR/ID.md (a Markdown CV of about 10 KB), DIR/ID.pdf
(about 150 KB) and DIR/ID.docx (about 40 KB), real files as the export
service's stand-in serves them (tests/servers/export_files.py). Real PDF and
DOCX exports are mostly compressed data, so each carries seeded
pseudo-random bytes to reach its size: in the PDF an embedded stream, in the
DOCX a stored media file.
"""
import io
import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "servers"))
import export_files  # noqa: E402

MD_BYTES = 10 * 1024
PDF_BYTES = 150 * 1024
DOCX_BYTES = 40 * 1024

WORDS = ("design build service latency tests review mentor release cloud data "
         "pipeline storage migrate api team customer reliable scale secure "
         "platform observability cost incident automation product").split()


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(8, 16))]
    return " ".join(words).capitalize() + "."


def markdown(rng, doc_id):
    lines = ["# Jane Doe (%s)" % doc_id, "",
             "**Software Engineer** · Berlin · [jane@example.com](mailto:jane@example.com)", ""]
    year = 2024
    while sum(len(line) + 1 for line in lines) < MD_BYTES:
        lines += ["## %d–%d: *Example Corp* %d" % (year - 2, year, year), "", sentence(rng), ""]
        lines += ["- %s `C++`, **Go** and _Python_." % sentence(rng)[:-1] for _ in range(5)]
        lines += ["", "| Skill | Level |", "|:--|--:|", "| C++ | expert |", "| Go | fluent |", ""]
        year -= 2
    return ("\n".join(lines) + "\n").encode()


def with_media(docx, media):
    """`docx` with `media` added as a stored picture, as a CV with a photo has."""
    buffer = io.BytesIO(docx)
    with zipfile.ZipFile(buffer, "a") as archive:
        archive.writestr(zipfile.ZipInfo("word/media/image1.png", export_files.ZIP_TIME), media)
    return buffer.getvalue()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for doc_id in sys.argv[2:]:
        rng = random.Random(doc_id)
        md = markdown(rng, doc_id)
        exports = {
            "md": md,
            "pdf": export_files.pdf(md.decode(), rng.randbytes(PDF_BYTES)),
            "docx": with_media(export_files.docx(md.decode()), rng.randbytes(DOCX_BYTES)),
        }
        for fmt, body in exports.items():
            with open(os.path.join(out, "%s.%s" % (doc_id, fmt)), "wb") as f:
                f.write(body)


if __name__ == "__main__":
    main()
