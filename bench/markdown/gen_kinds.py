#!/usr/bin/python3
"""Deterministic Markdown documents of one kind each, for the table of
document kinds in the Markdown benchmark.

    gen_kinds.py KIND SIZE OUT
        about SIZE bytes of one kind of document.
    gen_kinds.py kinds
        lists the kinds.
    gen_kinds.py inline SHAPE SIZE OUT
        about SIZE bytes of one inline shape (emphasis, code-spans, ...).
    gen_kinds.py shapes
        lists the inline shapes.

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

# For the multilingual kind: a name, section titles, words and the way
# that language quotes.
LANGUAGES = (
    ("Lebenslauf", ("Berufserfahrung", "Ausbildung", "Kenntnisse", "Veröffentlichungen",
                    "Sprachkenntnisse", "Über mich"),
     "Softwareentwicklung Straße München Düsseldorf Universität Prüfung Größe Übersetzung "
     "Geschäftsführer für über und mit Verantwortung Qualitätssicherung Lösungen".split(),
     "„%s“"),
    ("Curriculum vitæ", ("Expérience professionnelle", "Formation", "Compétences",
                         "Langues", "Centres d'intérêt", "Publications"),
     "développement ingénieur Genève Orléans réseau données équipe conçu déployé été "
     "à la de et pour système sécurité qualité".split(),
     "« %s »"),
    ("Życiorys", ("Doświadczenie zawodowe", "Wykształcenie", "Umiejętności", "Języki obce"),
     "Łódź Kraków Wrocław zespół oprogramowania wdrożenie zarządzanie jakość się ów "
     "dla oraz przez źródło".split(),
     "„%s”"),
    ("Βιογραφικό", ("Εμπειρία", "Εκπαίδευση", "Δεξιότητες", "Γλώσσες"),
     "Αθήνα Θεσσαλονίκη λογισμικό ανάπτυξη ομάδα σύστημα δεδομένα και για με "
     "έργο πανεπιστήμιο".split(),
     "«%s»"),
    ("Резюме", ("Опыт работы", "Образование", "Навыки", "Языки", "Публикации"),
     "Москва Санкт-Петербург разработка программного обеспечения команда система "
     "данные и для в проект университет".split(),
     "«%s»"),
    ("履歴書", ("職歴", "学歴", "技能", "語学", "資格"),
     "東京 大阪 開発 設計 運用 チーム ソフトウェア システム データ 品質 管理 担当".split(),
     "「%s」"),
)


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

    # --- Kinds written before the second round of tuning, from shapes that
    # the kinds above did not make: every one of them was slow or large.

    # Headings whose titles are mostly distinct phrases: few repeat, so
    # each makes its id the long way. Levels 1 to 6, some setext, some
    # closed with '#'s, some with an explicit id; a sentence after every
    # third; about 100,000 headings in 8 MiB.
    def distinct_headings(self):
        r = self.rng
        out = []
        for i in range(3):
            title = (r.choice(TITLES) if r.random() < 0.4 else
                     " ".join(self.word().title() if r.random() < 0.5 else self.word()
                              for _ in range(r.randint(2, 7))))
            explicit = " {#s%d-%s}" % (r.randint(1, 99999), self.word()) if r.random() < 0.05 else ""
            k = r.random()
            if k < 0.08:
                out.append("%s%s\n%s\n\n" % (title, explicit, "=-"[r.randint(0, 1)] * r.randint(3, 12)))
            elif k < 0.2:
                level = r.randint(1, 6)
                out.append("%s %s %s%s\n\n" % ("#" * level, title, "#" * r.randint(1, level), explicit))
            else:
                out.append("%s %s%s\n\n" % ("#" * r.randint(1, 6), title, explicit))
        out.append(self.words(16, 44).capitalize() + ".\n\n")
        return "".join(out)

    # Prose where about half of the words carry smart punctuation:
    # quotes of three kinds, apostrophes, dashes, ellipses, fractions and
    # symbols. Backtick quotes are rare: two in one paragraph make a code
    # span.
    def smart(self):
        r = self.rng
        lines = []
        for _ in range(r.randint(2, 6)):
            parts = []
            for _ in range(r.randint(8, 20)):
                if r.random() >= 0.5:
                    parts.append(self.word())
                    continue
                w = self.words(1, 3)
                k = r.randint(0, 14)
                if r.random() < 0.01:
                    parts.append("``%s''" % w)
                else:
                    parts.append((
                        '"%s"' % w, "'%s'" % w, "%s's" % self.word(), "don't",
                        "the '%02d0s" % r.randint(0, 9), "rock 'n' roll",
                        "%d'%d\"" % (r.randint(4, 6), r.randint(0, 11)), "--", "---",
                        "%d--%d" % (r.randint(1, 50), r.randint(51, 99)), "%s..." % self.word(),
                        ". . .", "%d/%d" % (r.randint(1, 9), r.randint(2, 16)),
                        r.choice(("(c)", "(C)", "(tm)", "(TM)", "(r)")),
                        "%s---%s" % (self.word(), self.word()))[k])
            lines.append(" ".join(parts).capitalize() + r.choice(".!?"))
        return "\n".join(lines) + "\n\n"

    # Paragraphs that link by label, full ("[text][label]"), collapsed and
    # shortcut, to definitions with long labels and titles.
    def labelled_links(self, labels):
        r = self.rng
        parts = []
        for _ in range(r.randint(10, 30)):
            if r.random() < 0.25:
                label = r.choice(labels)
                k = r.randint(0, 2)
                parts.append(("[%s][%s]" % (self.words(1, 3), label), "[%s][]" % label,
                              "[%s]" % label)[k])
            else:
                parts.append(self.word())
        return " ".join(parts).capitalize() + ".\n\n"

    def long_label(self, i):
        return "%s %s %d" % (self.words(2, 6).title(), self.word(), i)

    # A Google Docs export as written, with its images: "![][imageN]" in
    # the text, every image's base64 "data:" definition at the end.
    def image_line(self, i):
        r = self.rng
        k = r.randint(0, 2)
        if k == 0:
            return "![][image%d]\n\n" % i
        if k == 1:
            return "%s ![][image%d]\n\n" % (self.words(3, 10).capitalize(), i)
        return "![][image%d]![][image%d]\n\n" % (i, i)

    # --- Kinds written before the second round of tuning and measured only
    # after it: never tuned on in that round. The change log, slow there,
    # was tuned on in the third.

    # A project's change log: versions with dates, sections of changes
    # with issue numbers, code spans, authors and links to comparisons.
    def changelog(self):
        r = self.rng
        major, minor = r.randint(0, 9), r.randint(0, 40)
        out = ["## [%d.%d.%d] - %d-%02d-%02d\n\n" % (
            major, minor, r.randint(0, 9), r.randint(2015, 2025), r.randint(1, 12), r.randint(1, 28))]
        for section in r.sample(("Added", "Changed", "Fixed", "Removed", "Security",
                                 "Deprecated"), r.randint(1, 4)):
            out.append("### %s\n\n" % section)
            for _ in range(r.randint(1, 8)):
                item = "- %s `%s` %s (#%d, @%s)" % (
                    self.words(2, 6).capitalize(), r.choice(("--" + self.word(), self.word() + "()",
                                                              self.word() + ".toml")),
                    self.words(1, 8), r.randint(1, 9999), self.word())
                if r.random() < 0.2:
                    item += "\n  - %s" % self.words(3, 10)
                out.append(item + "\n")
            out.append("\n")
        out.append("[%d.%d.%d]: https://example.org/compare/v%d.%d...v%d.%d\n\n" % (
            major, minor, 0, major, minor, major, minor + 1))
        return "".join(out)

    # Meeting notes: a bold header of who and when, task lists with check
    # boxes, times, names, a table of actions, quoted decisions, lines
    # kept apart by a trailing backslash.
    def meeting_notes(self):
        r = self.rng
        out = ["**%s %d, %d:%02d** \\\n_Present:_ %s\n\n" % (
            r.choice(MONTHS), r.randint(1, 28), r.randint(8, 17), r.choice((0, 15, 30, 45)),
            ", ".join(self.word().title() for _ in range(r.randint(2, 6))))]
        for _ in range(r.randint(1, 6)):
            box = r.choice(("[ ]", "[x]", "[X]"))
            out.append("- %s %s -- @%s\n" % (box, self.words(2, 9).capitalize(), self.word()))
        out.append("\n")
        if r.random() < 0.4:
            out.append("> **Decision:** %s.\n> %s\n\n" % (self.words(4, 12).capitalize(),
                                                           self.words(3, 10)))
        if r.random() < 0.3:
            out.append("| Owner | Action | Due |\n|---|---|--:|\n")
            for _ in range(r.randint(1, 5)):
                out.append("| %s | %s | %s %d |\n" % (self.word().title(), self.words(2, 6),
                                                        r.choice(MONTHS), r.randint(1, 28)))
            out.append("\n")
        return "".join(out)

    # --- Kinds written before the third round of tuning, to be measured
    # only after it; a sweep over all kinds measured them during it, and the
    # CV in six languages, slow there, was then tuned on.

    # One CV in several languages, as the language versions of a CV come:
    # headings in German, French, Polish, Greek, Russian and Japanese (ids
    # made from letters outside ASCII), definition lists of dates and
    # roles, quotation marks of each language as they are typed, and
    # place names with diacritics.
    def multilingual(self):
        r = self.rng
        lang = r.choice(LANGUAGES)
        name, sections, words, quotes = lang
        out = ["# %s\n\n" % name]
        for title in r.sample(sections, r.randint(2, len(sections))):
            out.append("%s %s\n\n" % ("#" * r.randint(2, 3), title))
            for _ in range(r.randint(1, 4)):
                term = "%s %d -- %s %d" % (r.choice(words), r.randint(1995, 2015),
                                           r.choice(words), r.randint(2016, 2026))
                phrase = " ".join(r.choice(words) for _ in range(r.randint(3, 12)))
                quoted = quotes % " ".join(r.choice(words) for _ in range(r.randint(1, 4)))
                out.append("%s\n: %s, %s.\n\n" % (term, phrase.capitalize(), quoted))
            out += ["- %s: %s\n" % (r.choice(words).capitalize(),
                                      ", ".join(r.choice(words) for _ in range(r.randint(2, 6))))
                    for _ in range(r.randint(0, 5))]
            out.append("\n")
        return "".join(out)

    # A thread of mail replies as pasted into a document: each reply
    # quotes the ones before it one level deeper, lines kept apart by
    # trailing backslashes, raw inline HTML and character references, mail
    # and web addresses in angle brackets, struck-out words, escaped
    # punctuation and a signature.
    def email_thread(self):
        r = self.rng
        replies = []
        for _ in range(r.randint(1, 5)):
            person = self.word().title()
            lines = ["**From:** %s &lt;%s@example.org&gt;\\" % (person, self.word()),
                     "**Date:** %s %d, %d&nbsp;%d:%02d" % (
                         r.choice(MONTHS), r.randint(1, 28), r.randint(2010, 2026),
                         r.randint(0, 23), r.randint(0, 59)), ""]
            for _ in range(r.randint(1, 4)):
                parts = []
                for _ in range(r.randint(6, 18)):
                    k = r.random()
                    if k < 0.05:
                        parts.append("<%s@example.org>" % self.word())
                    elif k < 0.09:
                        parts.append("<https://example.org/%s/%d>" % (self.word(), r.randint(1, 999)))
                    elif k < 0.13:
                        parts.append("~~%s~~" % self.words(1, 2))
                    elif k < 0.17:
                        parts.append("<b>%s</b>" % self.word())
                    elif k < 0.20:
                        parts.append(r.choice(("&mdash;", "&#8212;", "&hellip;", "&eacute;",
                                               "&#x2014;", "<br>")))
                    elif k < 0.23:
                        parts.append("\\*%s\\*" % self.word())
                    else:
                        parts.append(self.word())
                lines.append(" ".join(parts).capitalize() + ".")
                lines.append("")
            lines += ["-- ", "%s\\" % person, "_%s_" % self.words(1, 4), ""]
            replies.append(lines)
        # Quote every earlier reply one level deeper than the one after it.
        out = []
        for depth, lines in enumerate(reversed(replies)):
            prefix = "> " * depth
            out += [(prefix + line).rstrip(" ") if not line.endswith("-- ") else prefix + line
                    for line in lines]
        return "\n".join(out) + "\n\n"

    # --- Kinds written during the third round of tuning, once the two
    # above had been measured, and measured only after it: never tuned on.

    # Questions and answers: each question a bold line or a heading, its
    # answer paragraphs with inline code and links, numbered steps with
    # nested bullets, a note in a block quote, a rule between topics.
    def faq(self):
        r = self.rng
        out = []
        if r.random() < 0.2:
            out.append("## %s\n\n" % self.words(1, 4).title())
        question = "%s %s?" % (r.choice(("How do I", "Why does", "Can I", "What is", "Where are", "When should I")),
                               self.words(2, 8))
        out.append(("**%s**\n\n" if r.random() < 0.6 else "### %s\n\n") % question)
        for _ in range(r.randint(1, 3)):
            parts = []
            for _ in range(r.randint(8, 24)):
                k = r.random()
                if k < 0.06:
                    parts.append("`%s`" % r.choice((self.word() + "()", "--" + self.word(), self.word() + ".conf")))
                elif k < 0.1:
                    parts.append("[%s](%s)" % (self.words(1, 3), self.url()))
                elif k < 0.12:
                    parts.append("*%s*" % self.word())
                else:
                    parts.append(self.word())
            out.append(" ".join(parts).capitalize() + ".\n\n")
        if r.random() < 0.4:
            for i in range(1, r.randint(2, 6)):
                out.append("%d. %s `%s`\n" % (i, self.words(2, 7).capitalize(), self.word()))
                if r.random() < 0.3:
                    out.append("   - %s\n" % self.words(2, 6))
            out.append("\n")
        if r.random() < 0.2:
            out.append("> **Note:** %s.\n\n" % self.words(5, 15))
        if r.random() < 0.15:
            out.append("---\n\n")
        return "".join(out)

    # An API reference: a heading for each function with its signature in
    # code, a table of its parameters, a fenced example, and the pages it
    # links to by label, defined at the end of the document.
    def api_reference(self, labels):
        r = self.rng
        name = "%s_%s" % (self.word(), self.word())
        params = [self.word() for _ in range(r.randint(0, 5))]
        out = ["### `%s(%s)`\n\n" % (name, ", ".join(params)),
               "%s. See [%s][%s].\n\n" % (self.words(4, 14).capitalize(), self.words(1, 3),
                                            r.choice(labels))]
        if params:
            out.append("| Parameter | Type | Description |\n|---|---|---|\n")
            for p in params:
                out.append("| `%s` | %s | %s |\n" % (p, r.choice(("int", "str", "bool", "list[str]", "float")),
                                                     self.words(2, 9).capitalize()))
            out.append("\n")
        if r.random() < 0.5:
            out.append("```python\n%s = %s(%s)\nprint(%s)\n```\n\n" % (
                self.word(), name, ", ".join(repr(self.word()) for _ in params), self.word()))
        out.append("**Returns:** %s.\n\n" % self.words(2, 8))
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


def references_half(size):
    """Links by label throughout, and their definitions, with long labels
    and titles, filling half of the text: every other definition stands
    between the paragraphs, the rest at the end."""
    writer = KindWriter(19)
    labels, text, definitions = [], [], []
    text_bytes = definition_bytes = 0
    while text_bytes + definition_bytes < size:
        if definition_bytes <= text_bytes:
            labels.append(writer.long_label(len(labels)))
            definition = '[%s]: %s "%s"\n' % (labels[-1], writer.url(),
                                              writer.words(4, 12).capitalize())
            if len(labels) % 2:
                text.append(definition + "\n")
            else:
                definitions.append(definition)
            definition_bytes += len(definition.encode("utf-8"))
        else:
            text.append(writer.labelled_links(labels))
            text_bytes += len(text[-1].encode("utf-8"))
    return "".join(text) + "\n" + "".join(definitions)


def api_reference(size):
    """Functions of an API, each linking by label to one of a few dozen
    pages, the pages' definitions at the end."""
    writer = KindWriter(21)
    labels = ["%s %s" % (writer.word(), writer.word()) for _ in range(40)]
    text = build(size, lambda: writer.api_reference(labels))
    return text + "".join("[%s]: %s\n" % (label, writer.url()) for label in labels)


def gdocs_images(size):
    """A Google Docs export whose images take three quarters of the text:
    the text of gdocs, with "![][imageN]" lines among its blocks, and every
    image's base64 definition at the end."""
    def image(writer):
        writer.images.append(writer.rng.randint(20_000, 300_000))
        return KindWriter.image_line(writer, len(writer.images))
    return gen_markdown.gdocs(size, 20251105, 3, image)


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
    "headings-distinct": lambda n: build(n, KindWriter(12).distinct_headings),
    "smart-dense": lambda n: build(n, KindWriter(13).smart),
    "references-half": references_half,
    "gdocs-images": gdocs_images,
    "changelog": lambda n: build(n, KindWriter(14).changelog),
    "meeting-notes": lambda n: build(n, KindWriter(15).meeting_notes),
    "multilingual": lambda n: build(n, KindWriter(16).multilingual),
    "email-thread": lambda n: build(n, KindWriter(17).email_thread),
    "faq": lambda n: build(n, KindWriter(20).faq),
    "api-reference": api_reference,
}

# Kinds never tuned on, measured once the tuning was done, to tell whether
# it holds on shapes it never saw.
UNTUNED = ("meeting-notes", "faq", "api-reference")

# One block of one inline shape each, as long as the size asks: a paragraph
# of emphasis, code spans, links, brackets or hard breaks, a list whose
# items hold a quote, a table of many rows. A renderer that holds a record
# for each piece of one block holds many times the block.
INLINE_SHAPES = {
    "emphasis": lambda n: gen_markdown.repeat("*a* ", n) + "\n",
    "code-spans": lambda n: gen_markdown.repeat("`a` ", n) + "\n",
    "links": lambda n: gen_markdown.repeat("[a](b) ", n) + "\n",
    "brackets": lambda n: gen_markdown.repeat("[a] ", n) + "\n",
    "hard-breaks": lambda n: gen_markdown.repeat("a  \n", n),
    "quoted-list-items": lambda n: gen_markdown.repeat("- > a\n", n),
    "table-rows": lambda n: "| a | b |\n|---|---|\n" + gen_markdown.repeat("| a | b |\n", n),
}


def main(argv):
    if len(argv) == 2 and argv[1] == "kinds":
        print("\n".join(KINDS))
        return 0
    if len(argv) == 2 and argv[1] == "shapes":
        print("\n".join(INLINE_SHAPES))
        return 0
    if len(argv) == 5 and argv[1] == "inline" and argv[2] in INLINE_SHAPES:
        gen_markdown.write(INLINE_SHAPES[argv[2]](int(argv[3])), argv[4])
        return 0
    if len(argv) != 4 or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    gen_markdown.write(KINDS[argv[1]](int(argv[2])), argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
