#!/usr/bin/python3
"""Deterministic Markdown inputs for the Markdown benchmark.

    gen_markdown.py varied SIZE OUT
        about SIZE bytes of ordinary but varied Markdown: headings,
        paragraphs with emphasis, links, code, quotes and dashes, lists and
        nested lists, tables, block quotes, code blocks, definition lists,
        math, autolinks, reference links and definitions.
    gen_markdown.py gdocs SIZE OUT
        about SIZE bytes shaped like a Google Docs Markdown export: headings
        wrapped in "**", many backslash escapes, pipe tables with "| :---- |"
        rows, numbered references, list items ending in two spaces, and
        image references whose definitions at the end hold base64 "data:"
        URIs of hundreds of kilobytes (about half of the bytes).
    gen_markdown.py pathological KIND SIZE OUT
        about SIZE bytes of one input known to be hard for Markdown parsers.
    gen_markdown.py kinds
        lists the pathological kinds.

The same arguments always give the same bytes.
"""

import base64
import random
import sys

WORDS = (
    "the of and to in a is that for it as was with be by on not he this are "
    "or his from at which but have an they you were her she there been one "
    "all we their has would when if so no will can more other what about up "
    "out them into only time some could these two may first then do any like "
    "my now over such our man me even most made after also did many before "
    "must through back years where much your way well down should because "
    "each just those people how too little state good very make world still "
    "own see men work long get here between both life being under never day "
    "same another know while last might us great old year off come since "
    "against go came right used take three project engineer team software "
    "design system release customer platform data pipeline service cloud "
    "München Zürich Straße café naïve résumé Ångström Łódź Erdős Gödel"
).split()

SCHEMES = ("https://", "http://", "ftp://")


class Writer:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.refs = 0

    def word(self):
        return self.rng.choice(WORDS)

    def words(self, lo, hi):
        return " ".join(self.word() for _ in range(self.rng.randint(lo, hi)))

    def url(self):
        r = self.rng
        return "%sexample%d.org/%s/%d" % (r.choice(SCHEMES), r.randint(1, 99),
                                          self.word(), r.randint(1, 9999))

    def inline(self):
        r = self.rng
        k = r.randint(0, 21)
        w = self.words(1, 3)
        if k == 0:
            return "*%s*" % w
        if k == 1:
            return "**%s**" % w
        if k == 2:
            return "_%s_" % w
        if k == 3:
            return "~~%s~~" % w
        if k == 4:
            return "`%s()`" % self.word()
        if k == 5:
            return "[%s](%s)" % (w, self.url())
        if k == 6:
            return '[%s](/docs/%s.html "%s")' % (w, self.word(), self.words(1, 2))
        if k == 7:
            self.refs += 1
            return "[%s][ref%d]" % (w, r.randint(1, self.refs))
        if k == 8:
            return '"%s," %s' % (w, self.word())
        if k == 9:
            return "%s's" % self.word()
        if k == 10:
            return "%d--%d" % (r.randint(1990, 2020), r.randint(2000, 2030))
        if k == 11:
            return "%s---%s" % (self.word(), self.word())
        if k == 12:
            return "$x_%d^2 + y$" % r.randint(1, 9)
        if k == 13:
            return self.url()
        if k == 14:
            return "%s..." % self.word()
        if k == 15:
            return "%d/%d" % (r.randint(1, 9), r.randint(2, 16))
        if k == 16:
            return "\\- %s \\. \\*" % w
        if k == 17:
            return "&copy; &#233; &amp;"
        if k == 18:
            return "<span>%s</span>" % w
        if k == 19:
            return "![%s](img/%s.png)" % (w, self.word())
        if k == 20:
            return "(c) %s" % self.word()
        return "'%s'" % w

    def sentence(self):
        parts = []
        for _ in range(self.rng.randint(4, 12)):
            parts.append(self.inline() if self.rng.random() < 0.3 else self.word())
        return " ".join(parts).capitalize() + self.rng.choice(".!?.")

    def paragraph(self):
        lines = [self.sentence() for _ in range(self.rng.randint(1, 5))]
        if self.rng.random() < 0.1:
            lines[0] += "\\"
        return "\n".join(lines) + "\n"

    def heading(self):
        r = self.rng
        text = self.words(1, 6).title()
        k = r.randint(0, 5)
        if k == 0:
            return "%s\n%s\n" % (text, "=" * len(text))
        if k == 1:
            return "%s\n%s\n" % (text, "-" * len(text))
        if k == 2:
            return "%s %s {#sec-%d}\n" % ("#" * r.randint(1, 6), text, r.randint(1, 50))
        if k == 3:
            return ".# %s\n" % text
        return "%s %s\n" % ("#" * r.randint(1, 6), text)

    def list_block(self, depth=0):
        r = self.rng
        ordered = r.random() < 0.4
        loose = r.random() < 0.3
        indent = "    " * depth
        items = []
        for i in range(r.randint(2, 7)):
            marker = "%d." % (i + 1) if ordered else r.choice("-*+")
            item = "%s%s %s\n" % (indent, marker, self.sentence())
            if depth < 3 and r.random() < 0.2:
                item += self.list_block(depth + 1)
            items.append(item)
        return ("\n" if loose else "").join(items)

    def table_head(self, cols):
        """A header row of `cols` cells and its delimiter row."""
        align = [self.rng.choice(("---", ":--", "--:", ":-:")) for _ in range(cols)]
        return ["| " + " | ".join(self.words(1, 2).title() for _ in range(cols)) + " |",
                "|" + "|".join(align) + "|"]

    def table(self):
        r = self.rng
        cols = r.randint(2, 6)
        rows = self.table_head(cols)
        for _ in range(r.randint(1, 12)):
            rows.append("| " + " | ".join(
                self.inline() if r.random() < 0.3 else self.words(1, 3)
                for _ in range(cols)) + " |")
        text = "\n".join(rows) + "\n"
        if r.random() < 0.2:
            text += "Table: %s {#tab-%d}\n" % (self.words(2, 4), r.randint(1, 99))
        return text

    def blockquote(self):
        lines = self.paragraph().splitlines()
        if self.rng.random() < 0.3:
            lines += [""] + ["> " + l for l in self.paragraph().splitlines()]
        return "".join("> %s\n" % l for l in lines)

    def code_block(self):
        r = self.rng
        body = "".join('let %s = "%s"; // %s -- %s\n' % (
            self.word(), self.word(), self.words(1, 3), r.randint(1, 9))
            for _ in range(r.randint(1, 10)))
        k = r.randint(0, 2)
        if k == 0:
            return "".join("    " + line for line in body.splitlines(True))
        fence = "```" if k == 1 else "~~~~"
        lang = r.choice(("sh", "python", "c++ extra", ""))
        return "%s%s\n%s%s\n" % (fence, lang, body, fence)

    def definition_list(self):
        out = []
        for _ in range(self.rng.randint(1, 4)):
            out.append("%s\n: %s\n" % (self.words(1, 3).title(), self.sentence()))
        return "\n".join(out)

    def block(self):
        r = self.rng
        k = r.random()
        if k < 0.34:
            return self.paragraph()
        if k < 0.44:
            return self.heading()
        if k < 0.58:
            return self.list_block()
        if k < 0.65:
            return self.table()
        if k < 0.72:
            return self.blockquote()
        if k < 0.79:
            return self.code_block()
        if k < 0.84:
            return self.definition_list()
        if k < 0.87:
            return "$$\n\\sum_{i=1}^{%d} i^2\n$$\n" % r.randint(2, 99)
        if k < 0.89:
            return r.choice(("---", "***", "___")) + "\n"
        if k < 0.91:
            return "<div class=\"note\">\n%s\n</div>\n" % self.words(3, 9)
        if k < 0.95:
            return "<%s> and <mailto:%s@example.org>\n" % (self.url(), self.word())
        self.refs += 1
        return '[ref%d]: %s "%s"\n' % (self.refs, self.url(), self.words(1, 3))


def varied(size):
    writer = Writer(20240611)
    chunks, total = [], 0
    while total < size:
        chunk = writer.block() + "\n"
        chunks.append(chunk)
        total += len(chunk.encode("utf-8"))
    # Every reference used has a definition at the end.
    chunks += ["[ref%d]: /ref/%d\n" % (i, i) for i in range(1, writer.refs + 1)]
    return "".join(chunks)


class GoogleDocsWriter(Writer):
    """The shapes Google Docs writes when it exports a document as
    Markdown."""

    def __init__(self, seed):
        super().__init__(seed)
        self.images = []  # the size of each image's PNG bytes
        self.notes = []   # the definition of each numbered reference

    def escaped_words(self, lo, hi):
        # Google Docs escapes every character Markdown might read: dashes,
        # dots after numbers, hashes, underscores, plus signs.
        r = self.rng
        out = []
        for _ in range(r.randint(lo, hi)):
            k = r.randint(0, 14)
            if k == 0:
                out.append("\\- %s" % self.word())
            elif k == 1:
                out.append("%d\\." % r.randint(1, 2024))
            elif k == 2:
                out.append("\\#%d" % r.randint(1, 99))
            elif k == 3:
                out.append("%s\\_%s" % (self.word(), self.word()))
            elif k == 4:
                out.append("C\\+\\+")
            elif k == 5:
                self.notes.append("[^%d]: %s %d\\.\n\n" % (len(self.notes) + 1, self.words(3, 12), r.randint(1990, 2024)))
                out.append("%s[^%d]" % (self.word(), len(self.notes)))
            elif k == 6:
                out.append("[%s](%s)" % (self.word(), self.url()))
            elif k == 7:
                out.append("**%s**" % self.words(1, 3))
            elif k == 8:
                out.append("*%s*" % self.words(1, 2))
            else:
                out.append(self.word())
        return " ".join(out)

    def heading(self):
        return "%s **%s**\n" % ("#" * self.rng.randint(1, 3), self.words(1, 5).title())

    def paragraph(self):
        return self.escaped_words(10, 60).capitalize() + ".\n"

    def list_block(self):
        r = self.rng
        ordered = r.random() < 0.4
        return "".join("%s %s  \n" % ("%d." % (i + 1) if ordered else "*", self.escaped_words(4, 16))
                       for i in range(r.randint(2, 8)))

    def table(self):
        r = self.rng
        cols = r.randint(2, 5)
        rows = ["| " + " | ".join("**%s**" % self.words(1, 2).title() for _ in range(cols)) + " |",
                "| " + " | ".join(":----" for _ in range(cols)) + " |"]
        for _ in range(r.randint(2, 10)):
            rows.append("| " + " | ".join(self.escaped_words(1, 6) for _ in range(cols)) + " |")
        return "\n".join(rows) + "\n"

    def image(self):
        self.images.append(self.rng.randint(75_000, 450_000))
        return "![][image%d]\n" % len(self.images)

    def block(self):
        k = self.rng.random()
        if k < 0.40:
            return self.paragraph()
        if k < 0.55:
            return self.heading()
        if k < 0.80:
            return self.list_block()
        if k < 0.93:
            return self.table()
        if k < 0.98:
            return "---\n"
        return "%s  \n%s\n" % (self.escaped_words(2, 6), self.escaped_words(2, 6))

    def definitions(self):
        # The notes, then the images, as Google Docs puts them at the end.
        out = list(self.notes)
        for i, png in enumerate(self.images, 1):
            data = base64.b64encode(self.rng.randbytes(png)).decode("ascii")
            out.append("[image%d]: <data:image/png;base64,%s>\n\n" % (i, data))
        return out


def gdocs(size, seed=20251104, image_share=1, image=lambda writer: writer.image() + "\n"):
    """`image_share` times as many bytes of images as of text; `image`
    gives a new image's line, its size appended to writer.images."""
    writer = GoogleDocsWriter(seed)
    chunks, text, images = [], 0, 0
    while text + images < size:
        # Images take about half of the bytes: one whenever the text
        # (definitions of the references included) is ahead of them.
        if images < image_share * text:
            chunk = image(writer)
            images += writer.images[-1] * 4 // 3
        else:
            notes = len(writer.notes)
            chunk = writer.block() + "\n"
            text += sum(len(n) for n in writer.notes[notes:])
        chunks.append(chunk)
        text += len(chunk.encode("utf-8"))
    return "".join(chunks + writer.definitions())


def repeat(unit, size):
    return unit * max(1, size // len(unit))


def run_in_text(ch):
    # Inside a paragraph, so that the run is not a rule, a fence or a list.
    return lambda n: "a " + repeat(ch, n - 2) + "\n"


def backtick_runs(size):
    # e`, e``, e```, ...: every run of a new length may open a code span.
    out, total, n = [], 0, 1
    while total < size:
        piece = "e" + "`" * n
        out.append(piece)
        total += len(piece)
        n += 1
    return "".join(out)


def reference_definitions(size):
    count = max(1, size // 36)
    defs = "".join("[r%d]: /u/%d \"t\"\n" % (i, i) for i in range(count))
    uses = " ".join("[x][r%d]" % i for i in range(count))
    return defs + "\n" + uses + "\n"


def nested_brackets(size):
    n = size // 2
    return "[" * n + "a" + "]" * n


def table_rows(size):
    head = "| a | b | c |\n|---|:-:|--:|\n"
    return head + repeat("| x *y* | `z` | 1 |\n", size)


def table_columns(size):
    cols = max(1, size // 16)
    return ("|" + " h |" * cols + "\n" + "|" + "---|" * cols + "\n" +
            ("|" + " c |" * cols + "\n") * 2)


def table_short_rows(size):
    # A wide header and many one-cell rows: each row is padded to the header.
    cols = max(1, size // 8)
    head = "|" + "a|" * cols + "\n" + "|" + "-|" * cols + "\n"
    return head + repeat("|x|\n", size // 2)


PATHOLOGICAL = {
    "star-run": run_in_text("*"),
    "star-openers": lambda n: repeat("*a ", n),
    "star-closers": lambda n: repeat("a* ", n),
    "underscore-run": run_in_text("_"),
    "underscore-openers": lambda n: repeat("_a ", n),
    "tilde-run": run_in_text("~"),
    "tilde-openers": lambda n: repeat("~a ", n),
    "mismatched-emphasis": lambda n: repeat("*a_ ", n),
    "emphasis-mod-3": lambda n: "a**b" + repeat("c* ", n),
    "open-brackets": run_in_text("["),
    "close-brackets": run_in_text("]"),
    "nested-brackets": nested_brackets,
    "unclosed-links": lambda n: repeat("[a](b ", n),
    "link-emphasis": lambda n: repeat("[ a_", n),
    "backtick-run": run_in_text("`"),
    "backtick-runs": backtick_runs,
    "angle-run": run_in_text("<"),
    "unclosed-tags": lambda n: repeat("x <ab ", n),
    "dollar-run": run_in_text("$"),
    "dollar-openers": lambda n: repeat("$a ", n),
    "reference-definitions": reference_definitions,
    "nested-lists": lambda n: repeat("- ", n) + "a\n",
    "nested-quotes": lambda n: repeat("> ", n) + "a\n",
    "table-rows": table_rows,
    "table-columns": table_columns,
    "table-short-rows": table_short_rows,
}


def write(text, path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    if len(argv) == 2 and argv[1] == "kinds":
        print("\n".join(PATHOLOGICAL))
        return 0
    if len(argv) == 4 and argv[1] == "varied":
        text = varied(int(argv[2]))
        out = argv[3]
    elif len(argv) == 4 and argv[1] == "gdocs":
        text = gdocs(int(argv[2]))
        out = argv[3]
    elif len(argv) == 5 and argv[1] == "pathological" and argv[2] in PATHOLOGICAL:
        text = PATHOLOGICAL[argv[2]](int(argv[3]))
        out = argv[4]
    else:
        sys.stderr.write(__doc__)
        return 2
    write(text, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
