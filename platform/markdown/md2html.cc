// md2html: renders a Markdown file (or standard input) as an HTML fragment
// on standard output, or with --standalone as a whole page for a browser.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "platform/fs/file.h"
#include "platform/markdown/markdown.h"

namespace {

constexpr char kUsage[] =
    "usage: md2html [-h] [-s] [file.md]\n"
    "Renders Markdown (file.md, or standard input) as an HTML fragment on standard output.\n"
    "  -s, --standalone  a whole HTML page around the fragment, to open in a browser\n"
    "  -h, --help        print this help and exit\n";

struct CommandLine {
  bool help = false;
  bool standalone = false;
  std::optional<std::string> file;  // none: standard input
};

// Options may stand anywhere before "--"; one file at most, "-" meaning
// standard input.
Result<CommandLine> parseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnded = false;
  std::optional<std::string_view> fileArg;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "-h" || arg == "--help") {
        line.help = true;
      } else if (arg == "-s" || arg == "--standalone") {
        line.standalone = true;
      } else {
        return Error("unknown option " + std::string(arg));
      }
      continue;
    }
    if (fileArg) return Error("more than one file: " + std::string(*fileArg) + ", " + std::string(arg));
    fileArg = arg;
    line.file = arg == "-" ? std::nullopt : std::optional<std::string>(arg);
  }
  return line;
}

// Standard output, remembering whether every write went through.
class Output {
 public:
  void write(std::string_view data) {
    written_ = written_ && std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
  }
  bool finish() { return written_ && std::fflush(stdout) == 0; }

 private:
  bool written_ = true;
};

// The end of the tag or comment that begins at `pos` (a '<'): the position
// after its '>', or npos while it is not complete. A '>' inside a quoted
// attribute value does not end a tag.
std::size_t skipMarkup(std::string_view html, std::size_t pos) {
  if (html.substr(pos, 4) == "<!--") {
    std::size_t end = html.find("-->", pos + 4);
    return end == std::string_view::npos ? end : end + 3;
  }
  char quote = 0;
  for (std::size_t i = pos + 1; i < html.size(); ++i) {
    char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The text content of `html` with its runs of white space made one space and
// trimmed. It stays escaped as the renderer wrote it, and so can be written
// inside <title> as it is.
std::string textContent(std::string_view html) {
  std::string text;
  bool space = false;
  for (std::size_t i = 0; i < html.size();) {
    char c = html[i];
    if (c == '<') {
      i = skipMarkup(html, i);
      if (i == std::string_view::npos) break;
      continue;
    }
    ++i;
    if (c == ' ' || c == '\n' || c == '\t') {
      space = !text.empty();
      continue;
    }
    if (space) text += ' ';
    space = false;
    text += c;
  }
  return text;
}

// The text content of the first heading element in `html`, once its closing
// tag is there. Comments are passed over, and every other '<' is taken for
// the start of a tag: the renderer escapes it in text and code, so only raw
// HTML, passed through, can hold a bare one.
std::optional<std::string> firstHeadingText(std::string_view html) {
  for (std::size_t pos = html.find('<'); pos != std::string_view::npos; pos = html.find('<', pos)) {
    const bool heading = html.size() > pos + 3 && html[pos + 1] == 'h' && html[pos + 2] >= '1' &&
                         html[pos + 2] <= '6' && (html[pos + 3] == '>' || html[pos + 3] == ' ');
    const std::size_t end = skipMarkup(html, pos);
    if (end == std::string_view::npos) return std::nullopt;
    if (heading) {
      const std::string closing = std::string("</h") + html[pos + 2] + ">";
      const std::size_t close = html.find(closing, end);
      if (close == std::string_view::npos) return std::nullopt;
      return textContent(html.substr(end, close - end));
    }
    pos = end;
  }
  return std::nullopt;
}

// `text` with the characters that are markup in HTML escaped.
std::string escapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A minimal HTML5 page around the fragment, which stays byte for byte as
// the fragment mode writes it. The head needs the title, the text of the
// first heading, so the fragment is held until that heading has closed; a
// fragment without one closed in its first kTitleSearchLimit bytes gets the
// fallback title, and the rest streams on rather than being held whole.
class StandalonePage {
 public:
  static constexpr std::size_t kTitleSearchLimit = 64 * 1024;

  // `fallbackTitle` is plain text.
  StandalonePage(Output& out, std::string_view fallbackTitle)
      : out_(out), fallbackTitle_(escapeHtml(fallbackTitle)) {}

  void add(std::string_view html) {
    if (headWritten_) {
      out_.write(html);
      return;
    }
    held_ += html;
    const std::string_view searched = std::string_view(held_).substr(0, kTitleSearchLimit);
    if (std::optional<std::string> title = firstHeadingText(searched)) {
      writeHeadAndHeld(*title);
    } else if (held_.size() >= kTitleSearchLimit) {
      writeHeadAndHeld(fallbackTitle_);
    }
  }

  void finish() {
    if (!headWritten_) writeHeadAndHeld(fallbackTitle_);
    out_.write("</body>\n</html>\n");
  }

 private:
  // `title` is escaped already.
  void writeHeadAndHeld(std::string_view title) {
    out_.write(
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>");
    out_.write(title.empty() ? fallbackTitle_ : title);
    out_.write(
        "</title>\n"
        "<style>\n"
        "body { max-width: 42em; margin: 2em auto; padding: 0 1em; line-height: 1.5;\n"
        "       font-family: system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif; }\n"
        "pre { overflow-x: auto; padding: 0.5em; background: #f4f4f4; }\n"
        "code { font-family: ui-monospace, \"DejaVu Sans Mono\", monospace; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { border: 1px solid #888; padding: 0.25em 0.5em; }\n"
        "img { max-width: 100%; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n");
    out_.write(held_);
    held_ = std::string();
    headWritten_ = true;
  }

  Output& out_;
  const std::string fallbackTitle_;
  std::string held_;
  bool headWritten_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const Result<CommandLine> line = parseCommandLine(argc, argv);
  if (!line.ok()) {
    std::fprintf(stderr, "md2html: %s\n%s", line.error().message().c_str(), kUsage);
    return 1;
  }
  Output out;
  if (line->help) {
    out.write(kUsage);
    if (out.finish()) return 0;
    std::fprintf(stderr, "md2html: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }

  const std::string name = line->file.value_or("standard input");
  Result<fs::Bytes> bytes =
      line->file ? fs::readWholeFile(name) : fs::readAll(fs::File(dup(STDIN_FILENO)), name);
  if (!bytes.ok()) {
    std::fprintf(stderr, "md2html: cannot read %s: %s\n", name.c_str(),
                 std::strerror(bytes.error().errnum()));
    return 1;
  }
  const std::string_view input = bytes->view();
  // Streamed, so that the whole HTML never has to stand in memory.
  if (line->standalone) {
    const std::string file = line->file.value_or("Untitled");
    StandalonePage page(out, std::string_view(file).substr(file.rfind('/') + 1));
    markdown::streamHtml(input, [&page](std::string_view html) { page.add(html); });
    page.finish();
  } else {
    markdown::streamHtml(input, [&out](std::string_view html) { out.write(html); });
  }
  if (!out.finish()) {
    std::fprintf(stderr, "md2html: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
