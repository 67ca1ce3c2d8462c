#!/usr/bin/env python3
"""Opens the page of `md2html --standalone` in headless Chromium.

  md2html_browser_test.py MD2HTML OUTPUT_DIR

Renders a CV-like document as a page, takes a screenshot of it and reads it
back: a 1024x768 PNG with text on it, all of it inside a centred column (the
style sheet's measure took effect); then the DOM as Chromium parsed it holds
the title and the headings. The screenshot stays in OUTPUT_DIR and its path
is printed. Status 77 means skipped: Chromium is not installed.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
WIDTH, HEIGHT = 1024, 768
LAUNCH_TIMEOUT = 120  # seconds; a cold start on a loaded machine takes a few

CV = """# Jane Doe & Co

Software engineer in *Berlin*. [Homepage](https://example.com/jane) --
"reliable" systems.

## Experience

| Years | Role | Company |
|---|:---:|---:|
| 2020--2024 | Senior engineer | Example GmbH |
| 2016--2020 | Engineer | Sample AG |

- Built the **publishing** pipeline
- Wrote `md2html`

```sh
cvsync -v 2>&1 | grep level=ERROR | a long command line that runs past the right edge of the column
```
"""


def check(condition, message):
    """Ends the test as failed, saying `message`, unless `condition` holds."""
    if not condition:
        sys.exit("FAILED: " + message)


def chromium(profile, *arguments):
    command = [shutil.which("chromium") or shutil.which("chromium-browser"),
               "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--window-size=%d,%d" % (WIDTH, HEIGHT), *arguments]
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=LAUNCH_TIMEOUT,
                             env=dict(os.environ, HOME=profile))
    except subprocess.TimeoutExpired:
        check(False, "chromium did not finish within %d s: %s" % (LAUNCH_TIMEOUT, " ".join(command)))
    check(run.returncode == 0, "chromium ended with status %d:\n%s" % (run.returncode, run.stderr))
    return run.stdout


def png_pixels(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG")
    pos, header, compressed = 8, None, b""
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    check(header is not None, path + " has no header")
    width, height, depth, color, _, _, interlace = header
    check(depth == 8 and color in (2, 6) and interlace == 0,
          "%s: depth %d, colour type %d, interlace %d" % (path, depth, color, interlace))
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(compressed)
    stride = width * channels
    check(len(raw) == height * (stride + 1), path + ": image data of the wrong size")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):  # undo the scanline filter
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def check_screenshot(path):
    width, height, rows = png_pixels(path)
    check((width, height) == (WIDTH, HEIGHT), "screenshot of %dx%d" % (width, height))
    ink = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if min(pixel) < 250]
    dark = sum(1 for y, row in enumerate(rows) for pixel in row if max(pixel) < 100)
    share = len(ink) / (width * height)
    check(0.005 < share < 0.5, "%.1f%% of the screenshot is not background" % (100 * share))
    check(dark > 1000, "only %d dark pixels: no text rendered" % dark)
    left, right = min(x for x, _ in ink), max(x for x, _ in ink)
    # 42em at 16px is 672px: a centred column leaves wide margins at 1024px.
    check(left > 100 and right < width - 100,
          "the page is drawn from x=%d to x=%d, not in a centred column" % (left, right))


def main():
    md2html, output_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        print("SKIPPED: chromium is not installed (Debian package chromium)")
        sys.exit(SKIP)
    os.makedirs(output_dir, exist_ok=True)
    source = os.path.join(output_dir, "md2html-standalone.md")
    page = os.path.join(output_dir, "md2html-standalone.html")
    screenshot = os.path.join(output_dir, "md2html-standalone.png")
    with open(source, "w", encoding="utf-8") as f:
        f.write(CV)
    with open(page, "wb") as f:
        subprocess.run([md2html, "--standalone", source], stdout=f, check=True)
    if os.path.exists(screenshot):
        os.remove(screenshot)

    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=output_dir)
    try:
        chromium(profile, "--screenshot=" + screenshot, "file://" + page)
        check(os.path.exists(screenshot), "chromium wrote no screenshot")
        print("screenshot: " + screenshot)
        check_screenshot(screenshot)
        dom = chromium(profile, "--dump-dom", "file://" + page)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    for part in ("<title>Jane Doe &amp; Co</title>", '<h1 id="jane-doe-co">Jane Doe &amp; Co</h1>',
                 '<h2 id="experience">Experience</h2>', "<table>", '<code class="language-sh">'):
        check(part in dom, "the DOM lacks %s:\n%s" % (part, dom))
    print("the page renders in Chromium: title, headings, table and code in the DOM")


if __name__ == "__main__":
    main()
