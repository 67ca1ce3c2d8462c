#!/usr/bin/python3
"""Small but real export files, as the stand-ins of the export service serve
them: a PDF that a reader opens (cross-reference table and %%EOF included)
and zip-based documents made with zipfile.

    export_files.py pdf|docx TEXT > FILE

As a module: pdf(text, embedded=b""), docx(text), both bytes, the same for
the same arguments.
"""
import io
import sys
import zipfile

# Zip entries carry a time stamp; a fixed one keeps the bytes repeatable.
ZIP_TIME = (2024, 1, 1, 0, 0, 0)


def pdf(text, embedded=b""):
    """One A4 page showing the lines of `text` in Helvetica; `embedded`, when
    given, is carried as one more stream, as a font or picture would be."""
    lines = text.split("\n")
    escape = lambda line: line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    shown = "".join("(%s) Tj T* " % escape(line) for line in lines)
    content = ("BT /F1 11 Tf 14 TL 56 790 Td %sET" % shown).encode("latin-1", "replace")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    if embedded:
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(embedded), embedded))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def docx(text):
    """A word-processing document holding the paragraphs of `text`."""
    paragraphs = "".join("<w:p><w:r><w:t xml:space=\"preserve\">%s</w:t></w:r></w:p>" % _xml(line)
                         for line in text.split("\n"))
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/officeDocument" Target="word/document.xml"/></Relationships>',
        "word/document.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
            '<w:body>%s</w:body></w:document>' % paragraphs,
    }
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts.items():
            archive.writestr(zipfile.ZipInfo(name, ZIP_TIME), data, zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def _xml(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main():
    kinds = {"pdf": pdf, "docx": docx}
    if len(sys.argv) != 3 or sys.argv[1] not in kinds:
        sys.exit("usage: export_files.py pdf|docx TEXT")
    sys.stdout.buffer.write(kinds[sys.argv[1]](sys.argv[2]))


if __name__ == "__main__":
    main()
