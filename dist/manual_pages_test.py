#!/usr/bin/env python3
"""Keeps the installed manual pages clean and true.

  manual_pages_test.py lint INSTALLED SOURCE_DIR
      mandoc -Tlint and groff -man -ww -z report nothing on either page.
  manual_pages_test.py agreement INSTALLED SOURCE_DIR
      The pages list the options, exit statuses, records, configuration keys
      and environment variables that the installed programs, the README and
      the code have; their examples hold.

INSTALLED is the installation prefix below the scratch root. Status 77
means skipped because a tool cannot run here.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PAGES = ("cvsync", "md2html")
SKIP = 77


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def page_path(installed, name):
    return os.path.join(installed, "share/man/man1", name + ".1")


def lint(installed):
    missing = [tool for tool in ("mandoc", "groff") if shutil.which(tool) is None]
    commands = [["mandoc", "-Tlint", "-W", "all"], ["groff", "-man", "-ww", "-z"]]
    for command in commands:
        if command[0] in missing:
            continue
        for name in PAGES:
            run = subprocess.run(command + [page_path(installed, name)],
                                 capture_output=True, text=True)
            report = (run.stdout + run.stderr).strip()
            check(run.returncode == 0 and not report,
                  "%s on %s.1 (status %d):\n%s" % (" ".join(command), name, run.returncode, report))
        print("%s: both pages clean" % " ".join(command))
    if missing:
        print("SKIPPED: %s not installed (Debian packages mandoc, groff-base)" % ", ".join(missing))
        sys.exit(SKIP)


def render(installed, name):
    """The page as plain text, split into its sections."""
    run = subprocess.run(["mandoc", "-Tascii", "-O", "width=1000", page_path(installed, name)],
                         capture_output=True, text=True, check=True)
    text = re.sub(r".\x08", "", run.stdout)
    sections, current = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            current = line
            sections[current] = []
        elif current is not None:
            sections[current].append(line)
    return sections


def words(lines):
    """A section's text with its lines joined and white space collapsed."""
    return " ".join(" ".join(lines).split())


def tagged(lines):
    """The entries of a list of tagged paragraphs, as (tag, body text). A
    tag stands at the first indent; a short one has its body on its line."""
    entries = []
    for line in lines:
        if re.match(r"^ {7}\S", line):
            tag, _, body = line.strip().partition("  ")
            entries.append((tag, [body]))
        elif entries:
            entries[-1][1].append(line)
    return [(tag, words(body)) for tag, body in entries]


def tags(lines):
    return [tag for tag, _ in tagged(lines)]


def run_program(argv, cwd, stdin=None):
    return subprocess.run(argv, cwd=cwd, input=stdin, capture_output=True, text=True)


def readme_exit_statuses(readme):
    table = readme.split("## Exit status", 1)[1].split("\n## ", 1)[0]
    return {int(s) for s in re.findall(r"^\| (\d+) \|", table, re.M)}


def readme_records(readme):
    paragraph = readme.split("Records:", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"`([^`]+)`", paragraph)


def readme_config_keys(readme):
    table = readme.split("| key | meaning |", 1)[1].split("\n\n", 1)[0]
    keys = []
    for row in table.splitlines()[2:]:
        keys += re.findall(r"`([^`]+)`", row.split("|")[1])
    return keys


def environment_variables(source_dir):
    """The variables that the code reads, by getenv or the HTTPS lookups."""
    found = set()
    for top in ("src", "platform"):
        for folder, _, files in os.walk(os.path.join(source_dir, top)):
            for f in files:
                if not f.endswith(".cc") or f.endswith("_test.cc"):
                    continue
                with open(os.path.join(folder, f), encoding="utf-8") as source:
                    for line in source:
                        if re.search(r"\b(getenv|lookup|firstSet)\(", line):
                            found.update(re.findall(r'"([A-Za-z_][A-Za-z0-9_]*)"', line))
    return found


def unreachable_export(work):
    """A directory whose configuration names an export service that refuses
    connections (a closed loopback port): the run finishes with a download
    error. Nothing is uploaded, so the store is never reached."""
    run_dir = os.path.join(work, "unreachable")
    os.makedirs(run_dir, exist_ok=True)
    with open(os.path.join(run_dir, "config.json"), "w", encoding="utf-8") as f:
        f.write("""{
 "cloudflare": {"account_id": "acct", "endpoint_domain": "localhost:1",
  "r2": {"public_api": "https://pub.example.com/cvtest", "access_key_id": "AKIDTEST",
         "secret_access_key": "test-secret"}},
 "documents": {"export_host": "127.0.0.1:1", "dirs": {"output": "out", "archive": "arch"},
  "list": [{"name": "en", "id": "doc-en"}], "formats": ["md"]}
}
""")
    return run_dir


def cvsync_agreement(installed, source_dir, work):
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    page = render(installed, "cvsync")
    program = os.path.join(installed, "bin/cvsync")

    # Options: those of the usage text, and -h / -help, which it leaves out.
    usage = run_program([program, "-h"], work)
    check(usage.returncode == 0, "cvsync -h ended with status %d" % usage.returncode)
    usage_options = dict(re.findall(r"^\s+-(\S+)\t(.*)$", usage.stderr, re.M))
    check(usage_options, "no option in the usage text:\n" + usage.stderr)
    page_options = {}
    for tag, body in tagged(page["OPTIONS"]):
        for option in re.findall(r"-([A-Za-z]+)", tag):
            page_options[option] = body
    check(set(page_options) == set(usage_options) | {"h", "help"},
          "OPTIONS lists %s, the usage text %s" % (sorted(page_options), sorted(usage_options)))
    for option, help_text in usage_options.items():
        check(help_text.lower() in page_options[option].lower(),
              "OPTIONS -%s does not say %r" % (option, help_text))
    synopsis = words(page["SYNOPSIS"])
    for option in page_options:
        check("-" + option in synopsis, "SYNOPSIS lacks -" + option)
        run = run_program([program, "-" + option], work)
        check(run.returncode != 2 and "not defined" not in run.stderr,
              "cvsync refuses -%s: %s" % (option, run.stderr))

    # Exit statuses: the page's, the README's and those the program ends with.
    page_statuses = {int(t) for t in tags(page["EXIT STATUS"])}
    observed = {run_program([program, "-h"], work).returncode,       # help
                run_program([program, "-x"], work).returncode,       # command-line error
                run_program([program], work).returncode,             # no config.json
                run_program([program], unreachable_export(work)).returncode}  # a failed download
    check(page_statuses == readme_exit_statuses(readme) == observed,
          "exit statuses: page %s, README %s, program %s"
          % (sorted(page_statuses), sorted(readme_exit_statuses(readme)), sorted(observed)))

    records = words(page["LOG RECORDS"])
    for record in readme_records(readme):
        check(record in records, "LOG RECORDS lacks %r" % record)
    files = words(page["FILES"])
    for key in readme_config_keys(readme):
        check(key in files, "FILES lacks the key %r" % key)
    environment = set(re.findall(r"[A-Za-z_]+", " ".join(tags(page["ENVIRONMENT"]))))
    code_variables = environment_variables(source_dir)
    check(code_variables, "found no environment variable in the code")
    check(environment == code_variables,
          "ENVIRONMENT lists %s, the code reads %s" % (sorted(environment), sorted(code_variables)))

    # The example installed is the README's.
    with open(os.path.join(installed, "share/doc/cvsync/examples/config.json"), encoding="utf-8") as f:
        example = f.read()
    readme_example = re.search(r"```json\n(.*?)```", readme, re.S).group(1)
    check(example == readme_example, "the README's example differs from the installed config.json")


def md2html_agreement(installed, work):
    page = render(installed, "md2html")
    program = os.path.join(installed, "bin/md2html")

    # The help: its first line is the synopsis, its options those of OPTIONS.
    help_run = run_program([program, "--help"], work)
    usage_line = help_run.stdout.partition("\n")[0]
    check(usage_line.startswith("usage: "), "md2html --help printed: " + help_run.stdout)
    check(words(page["SYNOPSIS"]) == usage_line[len("usage: "):],
          "SYNOPSIS %r, usage text %r" % (words(page["SYNOPSIS"]), usage_line))
    help_options = set(re.findall(r"^\s+(-\S+), (--\S+)\s", help_run.stdout, re.M))
    page_options = {tuple(tag.split(", ")) for tag in tags(page["OPTIONS"])}
    check(help_options and help_options == page_options,
          "OPTIONS lists %s, the help %s" % (sorted(page_options), sorted(help_options)))
    for short, long in page_options:
        check("[%s]" % short in usage_line, "the usage lacks " + short)
        for option in (short, long):
            run = run_program([program, option], work, stdin="")
            check(run.returncode == 0, "md2html %s ended with status %d: %s" % (option, run.returncode, run.stderr))

    # A command-line error: a message, then the usage, on standard error.
    usage = run_program([program, "a.md", "b.md"], work)
    check(usage.stdout == "" and usage.stderr.startswith("md2html: ")
          and usage.stderr.partition("\n")[2] == help_run.stdout,
          "md2html with two files printed %r, then %r" % (usage.stdout, usage.stderr))

    with open(os.path.join(work, "in.md"), "w", encoding="utf-8") as f:
        f.write("*x*\n")
    observed = {usage.returncode, help_run.returncode,
                run_program([program, "in.md"], work).returncode,
                run_program([program, "missing.md"], work).returncode}
    page_statuses = {int(t) for t in tags(page["EXIT STATUS"])}
    check(page_statuses == observed,
          "exit statuses: page %s, program %s" % (sorted(page_statuses), sorted(observed)))

    # The example's pipe prints what the page says it prints.
    examples = [line.strip() for line in page["EXAMPLES"]]
    pipe = next(line for line in examples if line.startswith("echo ") and line.endswith("| md2html"))
    source = re.match(r"echo '(.*)' \| md2html$", pipe).group(1)
    rendered = run_program([program], work, stdin=source + "\n").stdout.strip()
    check(rendered in examples, "EXAMPLES shows the wrong output of %r: md2html prints %r" % (pipe, rendered))


def agreement(installed, source_dir):
    if shutil.which("mandoc") is None:
        print("SKIPPED: mandoc, which renders the pages to text, is not installed (Debian package mandoc)")
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory() as work:
        cvsync_agreement(installed, source_dir, work)
        md2html_agreement(installed, work)
    print("the pages agree with the programs, the README and the code")


def main():
    mode, installed, source_dir = sys.argv[1:]
    if mode == "lint":
        lint(installed)
    else:
        agreement(installed, source_dir)


if __name__ == "__main__":
    main()
