// md2html: renders a Markdown file (or standard input) as an HTML fragment
// on standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fs/file.h"
#include "platform/markdown/markdown.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: md2html [file.md]\n");
    return 1;
  }
  const std::string name = argc == 2 ? argv[1] : "standard input";
  Result<std::string> input =
      argc == 2 ? fs::readWholeFile(name) : fs::readAll(fs::File(dup(STDIN_FILENO)), name);
  if (!input.ok()) {
    std::fprintf(stderr, "md2html: cannot read %s: %s\n", name.c_str(),
                 std::strerror(input.error().errnum()));
    return 1;
  }
  // Streamed, so that the whole HTML never has to stand in memory.
  bool written = true;
  markdown::streamHtml(*input, [&written](std::string_view html) {
    written = written && std::fwrite(html.data(), 1, html.size(), stdout) == html.size();
  });
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "md2html: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
