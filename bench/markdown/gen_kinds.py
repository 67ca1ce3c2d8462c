#!/usr/bin/python3
"""Deterministic Markdown documents of one kind each, for the table of
document kinds in the Markdown benchmark.

    gen_kinds.py KIND SIZE OUT
        about SIZE bytes of one kind of document.
    gen_kinds.py kinds
        lists the kinds.

Kinds ending in "-crlf" are the kind before them with "\\r\\n" line ends;
"mixed-lone-cr" is varied Markdown with one lone "\\r" as a line end. The
same arguments always give the same bytes.
"""

import sys

import gen_markdown

TITLES = ("Summary", "Experience", "Education", "Skills", "Projects",
          "Publications", "Languages", "Awards", "Contact", "References")
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
          "Oct", "Nov", "Dec")


class KindWriter(gen_markdown.Writer):
    def date(self):
        r = self.rng
        return "%s %d" % (r.choice(MONTHS), r.randint(1995, 2025))

    def link(self):
        return "[%s](%s)" % (self.words(1, 3), self.url())

    # --- A CV: headings, short lists, dates, links.

    def cv(self):
        r = self.rng
        out = ["# %s %s\n\n" % (self.word().title(), self.word().title()),
               "%s@example.org | +1 555 %04d | %s\n\n" % (
                   self.word(), r.randint(0, 9999), self.url())]
        for title in TITLES[:r.randint(4, len(TITLES))]:
            out.append("## %s\n\n" % title)
            if title == "Experience":
                for _ in range(r.randint(1, 4)):
                    out.append("### %s, %s\n\n*%s -- %s*, %s\n\n" % (
                        self.words(1, 3).title(), self.word().title(), self.date(),
                        self.date(), self.word().title()))
                    out += ["- %s\n" % self.cv_item() for _ in range(r.randint(2, 5))]
                    out.append("\n")
            elif title == "Skills":
                out += ["- **%s:** %s\n" % (self.word().title(), ", ".join(
                    self.word() for _ in range(r.randint(2, 6))))
                    for _ in range(r.randint(2, 5))]
                out.append("\n")
            else:
                out += ["- %s\n" % self.cv_item() for _ in range(r.randint(1, 4))]
                out.append("\n")
        return "".join(out)

    def cv_item(self):
        r = self.rng
        k = r.randint(0, 4)
        if k == 0:
            return "%s (%d--%d)" % (self.words(3, 8).capitalize(), r.randint(1995, 2015),
                                     r.randint(2016, 2025))
        if k == 1:
            return "%s, %s" % (self.words(2, 6).capitalize(), self.link())
        if k == 2:
            return "%s: %s" % (self.date(), self.words(3, 10))
        if k == 3:
            return "%s %d%% %s" % (self.words(2, 5).capitalize(), r.randint(5, 90),
                                   self.words(1, 4))
        return self.words(4, 12).capitalize()

    # --- Many headings with repeated titles.

    def headings(self):
        r = self.rng
        out = []
        for _ in range(r.randint(3, 8)):
            out.append("%s %s\n\n" % ("#" * r.randint(1, 4), r.choice(TITLES)))
            if r.random() < 0.6:
                out.append(self.words(4, 14).capitalize() + ".\n\n")
        return "".join(out)

    # --- Lists, tight and loose.

    def lists(self):
        return self.list_block() + "\n"

    # --- Nested lists and block quotes.

    def nested(self, depth=0):
        r = self.rng
        out = []
        for i in range(r.randint(2, 5)):
            marker = r.choice(("-", "*", "1."))
            out.append("%s %s\n" % (marker, self.words(3, 9)))
            if depth < 7 and r.random() < 0.45:
                inner = self.nested(depth + 1)
                pad = " " * (len(marker) + 1)
                out.append("".join(pad + line if line.strip() else line
                                   for line in inner.splitlines(True)))
            elif depth < 7 and r.random() < 0.2:
                inner = self.nested(depth + 1)
                out.append("".join("  > " + line for line in inner.splitlines(True)))
        return "".join(out)

    def nested_document(self):
        r = self.rng
        text = self.nested()
        if r.random() < 0.3:
            text = "".join("> " + line for line in text.splitlines(True))
        return text + "\n"

    # --- Tables.

    def tables(self):
        r = self.rng
        cols = r.randint(2, 7)
        rows = self.table_head(cols)
        for _ in range(r.randint(3, 40)):
            cells = []
            for _ in range(cols):
                k = r.random()
                if k < 0.3:
                    cells.append(str(r.randint(0, 99999)))
                elif k < 0.4:
                    cells.append(self.inline())
                else:
                    cells.append(self.words(1, 3))
            rows.append("| " + " | ".join(cells) + " |")
        text = "\n".join(rows) + "\n"
        if r.random() < 0.2:
            text += "Table: %s\n" % self.words(2, 5)
        return text + "\n"

    # --- Prose heavy with quotes and dashes.

    def prose(self):
        r = self.rng
        sentences = []
        for _ in range(r.randint(2, 6)):
            parts = []
            for _ in range(r.randint(6, 16)):
                k = r.random()
                if k < 0.08:
                    parts.append('"%s,"' % self.words(1, 4))
                elif k < 0.14:
                    parts.append("'%s'" % self.words(1, 3))
                elif k < 0.2:
                    parts.append("%s's" % self.word())
                elif k < 0.25:
                    parts.append("--")
                elif k < 0.28:
                    parts.append("%s---%s" % (self.word(), self.word()))
                elif k < 0.31:
                    parts.append("%d--%d" % (r.randint(1900, 2000), r.randint(2001, 2025)))
                elif k < 0.33:
                    parts.append("%s..." % self.word())
                else:
                    parts.append(self.word())
            sentences.append(" ".join(parts).capitalize() + r.choice(".!?"))
        return "\n".join(sentences) + "\n\n"

    # --- Reference links, with their definitions here and there.

    def references(self):
        r = self.rng
        out = []
        for _ in range(r.randint(2, 5)):
            parts = []
            for _ in range(r.randint(5, 15)):
                k = r.random()
                if k < 0.2:
                    self.refs += 1
                    parts.append("[%s][r%d]" % (self.words(1, 3), self.refs))
                elif k < 0.25 and self.refs:
                    parts.append("[r%d][]" % r.randint(1, self.refs))
                else:
                    parts.append(self.word())
            out.append(" ".join(parts).capitalize() + ".")
        return "\n".join(out) + "\n\n"

    def definition_block(self, first, last):
        return "".join('[r%d]: %s "%s"\n' % (i, self.url(), self.words(1, 3))
                       for i in range(first, last + 1)) + "\n"

    # --- Deep nesting: list items in list items, sixty levels down, each
    # line indented to its depth.

    def deep(self):
        r = self.rng
        out = []
        for depth in range(r.randint(50, 60)):
            indent = "  " * depth
            out.append("%s- %s\n%s  %s\n" % (indent, self.words(3, 9), indent, self.words(3, 9)))
        return "".join(out) + "\n"

    # --- Links and bare addresses (DOIs, dates in paths).

    def addresses(self):
        r = self.rng
        parts = []
        for _ in range(r.randint(6, 14)):
            k = r.random()
            if k < 0.15:
                parts.append("https://doi.org/10.%d/%d.%d" % (
                    r.randint(1000, 9999), r.randint(1000000, 9999999), r.randint(1, 99999)))
            elif k < 0.25:
                url = "https://example.org/%d/%d/%s--%s" % (
                    r.randint(1, 12), r.randint(1, 31), self.word(), self.word())
                parts.append("<%s>" % url if r.random() < 0.5 else "[%s](%s)" % (url, url))
            elif k < 0.35:
                parts.append(self.link())
            else:
                parts.append(self.word())
        return "- " + " ".join(parts) + "\n"

    # --- Kinds written after the renderer was tuned, to check it on shapes
    # it was not measured on while tuning.

    # A long academic CV: numbered publication lists with authors, quoted
    # titles, venues, pages and DOIs, bare and as links.
    def academic(self):
        r = self.rng
        out = ["## %s\n\n" % r.choice(("Journal Articles", "Conference Papers", "Book Chapters",
                                        "Talks", "Preprints"))]
        for i in range(1, r.randint(5, 30)):
            authors = ", ".join("%s. %s" % (self.word()[0].upper(), self.word().title())
                                for _ in range(r.randint(1, 6)))
            doi = "10.%d/%d.%d" % (r.randint(1000, 9999), r.randint(1000000, 9999999),
                                   r.randint(1, 99999))
            shown = ("https://doi.org/%s" % doi if r.random() < 0.5 else
                     "[doi:%s](https://doi.org/%s)" % (doi, doi))
            out.append('%d. %s (%d). "%s." *%s*, %d(%d), pp. %d--%d. %s\n' % (
                i, authors, r.randint(1990, 2025), self.words(4, 12).capitalize(),
                self.words(2, 5).title(), r.randint(1, 80), r.randint(1, 12),
                r.randint(1, 400), r.randint(401, 900), shown))
        return "".join(out) + "\n"

    # Many short paragraphs, each led by a bold label.
    def labels(self):
        r = self.rng
        out = []
        for _ in range(r.randint(3, 9)):
            label = r.choice(("Role", "Dates", "Team", "Location", "Stack", "Outcome", "Scope"))
            value = (("%s -- %s" % (self.date(), self.date())) if label == "Dates" else
                     self.words(1, 8).capitalize())
            out.append("**%s:** %s\n\n" % (label, value))
        return "".join(out)

    # A README: headings, prose with inline code, fenced code blocks, lists
    # of options.
    def readme(self):
        r = self.rng
        out = ["## %s\n\n" % self.words(1, 3).title(),
               "%s `%s` %s.\n\n" % (self.words(3, 10).capitalize(), self.word(), self.words(2, 8))]
        for _ in range(r.randint(1, 3)):
            lang = r.choice(("sh", "python", "c++", "json", ""))
            lines = ["%s%s(%s, \"%s\") -> %d;  # %s" % (
                "    " * r.randint(0, 2), self.word(), self.word(), self.words(1, 3),
                r.randint(0, 999), self.words(1, 5)) for _ in range(r.randint(2, 15))]
            out.append("```%s\n%s\n```\n\n" % (lang, "\n".join(lines)))
            out += ["- `--%s`: %s\n" % (self.word(), self.words(3, 9))
                    for _ in range(r.randint(0, 5))]
            out.append("\n")
        return "".join(out)


def build(size, block):
    chunks, total = [], 0
    while total < size:
        chunk = block()
        chunks.append(chunk)
        total += len(chunk.encode("utf-8"))
    return "".join(chunks)


def references(size):
    writer = KindWriter(18)
    chunks, total, defined = [], 0, 0
    while total < size:
        chunk = writer.references()
        # Some definitions stand between the paragraphs, the rest at the end.
        if writer.rng.random() < 0.1:
            chunk += writer.definition_block(defined + 1, writer.refs)
            defined = writer.refs
        chunks.append(chunk)
        total += len(chunk.encode("utf-8"))
    chunks.append(writer.definition_block(defined + 1, writer.refs))
    return "".join(chunks)


def lone_cr(text):
    middle = text.index("\n", len(text) // 2)
    return text[:middle] + "\r" + text[middle + 1:]


def crlf(text):
    return text.replace("\n", "\r\n")


def cv(size):
    return build(size, KindWriter(1).cv)


def gdocs(size):
    return gen_markdown.gdocs(size)


KINDS = {
    "cv": cv,
    "cv-crlf": lambda n: crlf(cv(n)),
    "gdocs": gdocs,
    "gdocs-crlf": lambda n: crlf(gdocs(n)),
    "mixed-lone-cr": lambda n: lone_cr(gen_markdown.varied(n)),
    "headings": lambda n: build(n, KindWriter(2).headings),
    "lists": lambda n: build(n, KindWriter(3).lists),
    "nested": lambda n: build(n, KindWriter(4).nested_document),
    "tables": lambda n: build(n, KindWriter(5).tables),
    "prose": lambda n: build(n, KindWriter(6).prose),
    "references": references,
    "addresses": lambda n: build(n, KindWriter(7).addresses),
    "deep": lambda n: build(n, KindWriter(8).deep),
    "academic": lambda n: build(n, KindWriter(9).academic),
    "labels": lambda n: build(n, KindWriter(10).labels),
    "readme": lambda n: build(n, KindWriter(11).readme),
    "readme-crlf": lambda n: crlf(build(n, KindWriter(11).readme)),
}


def main(argv):
    if len(argv) == 2 and argv[1] == "kinds":
        print("\n".join(KINDS))
        return 0
    if len(argv) != 4 or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    gen_markdown.write(KINDS[argv[1]](int(argv[2])), argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
