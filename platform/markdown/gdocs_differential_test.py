#!/usr/bin/env python3
"""Renders Google Docs Markdown exports with md2html and with cmark-gfm and
compares what a reader gets: the element structure and the visible text.

  gdocs_differential_test.py MD2HTML FIXTURE_DIR

Before the comparison both renderings are tokenised (start tags with their
attributes, end tags, text with character references decoded and white space
collapsed), and the differences that this dialect keeps on purpose are folded
back, each named in DIFFERENCES with its reason. Anything else that differs
fails. A listed difference that no fixture shows any more fails too, so the
list stays true.
"""
import difflib
import html.parser
import os
import re
import shutil
import subprocess
import sys
import unittest
import urllib.parse

CMARK = ["cmark-gfm", "--unsafe", "-e", "table", "-e", "autolink", "-e", "strikethrough"]

BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "dl", "dt", "dd",
          "blockquote", "pre", "hr", "table", "thead", "tbody", "tfoot", "tr", "th", "td",
          "figure", "figcaption", "div"}
VOID = {"br", "hr", "img"}


class Tokeniser(html.parser.HTMLParser):
    """Tokens: ("start", tag, {attr: value}), ("end", tag), ("text", str)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tokens = []

    def handle_starttag(self, tag, attrs):
        self.tokens.append(("start", tag, {name: value or "" for name, value in attrs}))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag not in VOID:
            self.tokens.append(("end", tag))

    def handle_data(self, data):
        self.tokens.append(("text", data))

    def handle_comment(self, data):
        self.tokens.append(("comment", data))


def is_block(token):
    return token[0] in ("start", "end") and token[1] in BLOCKS


def tidy(tokens):
    """Joins neighbouring texts, collapses white space, and drops the white
    space next to block tags, which no reader sees."""
    joined = []
    for token in tokens:
        if token[0] == "text" and joined and joined[-1][0] == "text":
            joined[-1] = ("text", joined[-1][1] + token[1])
        else:
            joined.append(token)
    tidied = []
    for i, token in enumerate(joined):
        if token[0] == "text":
            text = re.sub(r"\s+", " ", token[1])
            if i == 0 or is_block(joined[i - 1]):
                text = text.lstrip()
            if i + 1 == len(joined) or is_block(joined[i + 1]):
                text = text.rstrip()
            if not text:
                continue
            token = ("text", text)
        tidied.append(token)
    return tidied


def tokenise(markup):
    parser = Tokeniser()
    parser.feed(markup)
    parser.close()
    return tidy(parser.tokens)


def with_attrs(token, attrs):
    return ("start", token[1], attrs)


# --- The folds, each a function from tokens to tokens.

def decode_destinations(tokens):
    return [with_attrs(t, {k: urllib.parse.unquote(v) if k in ("href", "src") else v
                           for k, v in t[2].items()}) if t[0] == "start" else t
            for t in tokens]


SMART = str.maketrans({"\u201c": '"', "\u201d": '"', "\u2018": "'", "\u2019": "'",
                       "\u2013": "--", "\u2014": "---", "\u2026": "...",
                       "\u00a9": "(c)", "\u00ae": "(r)", "\u2122": "(tm)"})


def plain_punctuation(tokens):
    out = []
    for t in tokens:
        if t[0] == "text":
            t = ("text", t[1].translate(SMART))
        elif t[0] == "start" and "alt" in t[2]:
            t = with_attrs(t, {**t[2], "alt": t[2]["alt"].translate(SMART)})
        out.append(t)
    return out


def plain_fractions(tokens):
    out = []
    i = 0
    while i < len(tokens):
        window = tokens[i:i + 7]
        if ([t[:2] for t in window if t[0] != "text"] ==
                [("start", "sup"), ("end", "sup"), ("start", "sub"), ("end", "sub")] and
                [t[0] for t in window] == ["start", "text", "end", "text", "start", "text", "end"] and
                window[3][1] == "\u2044"):
            out.append(("text", window[1][1] + "/" + window[5][1]))
            i += 7
        else:
            out.append(tokens[i])
            i += 1
    return tidy(out)


def drop_attr(tags, name, only_value=None):
    def fold(tokens):
        return [with_attrs(t, {k: v for k, v in t[2].items()
                               if not (k == name and only_value in (None, v))})
                if t[0] == "start" and t[1] in tags else t
                for t in tokens]
    return fold


BARE_SCHEMES = ("http://", "https://", "ftp://", "mailto:")
PUNCT = re.escape("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")


def unescape_bare_addresses(tokens):
    """A link whose text is its own destination is a bare address; a
    backslash in it before punctuation, or at its end (before punctuation
    left outside), escaped that character."""
    out = list(tokens)
    for i in range(len(out) - 2):
        start, text, end = out[i:i + 3]
        if (start[:2] == ("start", "a") and text[0] == "text" and end == ("end", "a") and
                text[1] == start[2].get("href") and text[1].startswith(BARE_SCHEMES)):
            address = re.sub(r"\\(?=[%s]|$)" % PUNCT, "", text[1])
            out[i] = with_attrs(start, {**start[2], "href": address})
            out[i + 1] = ("text", address)
    return out


class Difference:
    def __init__(self, name, side, reason, fold):
        self.name, self.side, self.reason, self.fold = name, side, reason, fold

    def applies_to(self, renderer):
        return self.side in ("both", renderer)


# In the order they are applied.
DIFFERENCES = [
    Difference("percent-encoded destinations", "both",
               "cmark-gfm percent-encodes addresses; md2html writes them as written, "
               "escaping only what HTML needs", decode_destinations),
    Difference("escapes kept in bare addresses", "cmark-gfm",
               "cmark-gfm finds bare addresses in the unescaped source and keeps the "
               "backslashes; here an escape stands for its character in every text",
               unescape_bare_addresses),
    Difference("smart punctuation", "both",
               "md2html writes curly quotes, dashes, ellipses and signs for their ASCII "
               "spellings; folded on both sides, since exports hold such characters too",
               plain_punctuation),
    Difference("fractions", "md2html",
               "md2html writes digits around a slash as a fraction, addresses in link "
               "texts included", plain_fractions),
    Difference("heading ids", "md2html",
               "md2html gives every heading an id, for links into the page",
               drop_attr({"h1", "h2", "h3", "h4", "h5", "h6"}, "id")),
    Difference("target attributes", "md2html",
               "md2html opens every link that leaves the page in a new tab",
               drop_attr({"a"}, "target", "_blank")),
    Difference("empty image titles", "md2html",
               "an image by reference always carries its definition's title, even an empty one",
               drop_attr({"img"}, "title", "")),
]


def fold(tokens, renderer, used):
    for difference in DIFFERENCES:
        if difference.applies_to(renderer):
            folded = difference.fold(tokens)
            if folded != tokens:
                used.add(difference.name)
            tokens = folded
    return tokens


def show(tokens):
    lines = []
    for t in tokens:
        if t[0] == "start":
            lines.append("<%s%s>" % (t[1], "".join(' %s="%s"' % kv for kv in sorted(t[2].items()))))
        elif t[0] == "end":
            lines.append("</%s>" % t[1])
        else:
            lines.append("%s %r" % (t[0], t[1]))
    return lines


def render(command, path):
    run = subprocess.run(command + [path], capture_output=True)
    if run.returncode != 0:
        raise AssertionError("%s %s failed (status %d): %s" % (
            command[0], path, run.returncode, run.stderr.decode(errors="replace")))
    return run.stdout.decode()


class GoogleDocsExportsTest(unittest.TestCase):
    md2html = None
    fixture_dir = None

    def setUp(self):
        if shutil.which(CMARK[0]) is None:
            self.fail("cmark-gfm is not installed: scripts/install-deps.sh test installs it")
        self.fixtures = sorted(os.path.join(self.fixture_dir, name)
                               for name in os.listdir(self.fixture_dir) if name.endswith(".md"))
        self.assertGreaterEqual(len(self.fixtures), 4, "fixtures missing in " + self.fixture_dir)

    def test_renderings_agree_but_for_the_listed_differences(self):
        used = set()
        for path in self.fixtures:
            with self.subTest(fixture=os.path.basename(path)):
                ours = fold(tokenise(render([self.md2html], path)), "md2html", used)
                peer = fold(tokenise(render(CMARK, path)), "cmark-gfm", used)
                self.assertGreater(len(ours), 20, "too little output to compare")
                if ours != peer:
                    diff = difflib.unified_diff(show(peer), show(ours), "cmark-gfm", "md2html",
                                                lineterm="")
                    self.fail("renderings differ:\n" + "\n".join(diff))
        stale = [d.name for d in DIFFERENCES if d.name not in used]
        self.assertEqual(stale, [], "listed differences that no fixture shows any more")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    GoogleDocsExportsTest.md2html, GoogleDocsExportsTest.fixture_dir = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
