#!/usr/bin/python3
"""Writes the exports of a few CV documents, the same bytes on every call.

    make_exports.py DIR ID...

For each ID writes DIR/ID.md (a Markdown CV of about 10 KB), DIR/ID.pdf
(about 150 KB) and DIR/ID.docx (about 40 KB). PDF and DOCX exports are
compressed containers, so their stand-ins are seeded pseudo-random bytes
behind the format's magic number.
"""
import os
import random
import sys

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


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for doc_id in sys.argv[2:]:
        rng = random.Random(doc_id)
        exports = {
            "md": markdown(rng, doc_id),
            "pdf": b"%PDF-1.7\n" + rng.randbytes(PDF_BYTES),
            "docx": b"PK\x03\x04" + rng.randbytes(DOCX_BYTES),
        }
        for fmt, body in exports.items():
            with open(os.path.join(out, "%s.%s" % (doc_id, fmt)), "wb") as f:
                f.write(body)


if __name__ == "__main__":
    main()
