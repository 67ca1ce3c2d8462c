// Renders a Markdown file with markdown::toHtml, the whole HTML held in
// memory as cvsync holds it, then writes it to standard output: the
// benchmark measures that path's peak memory beside md2html's streaming one.
//   tohtml_render FILE
#include <cstdio>
#include <string>

#include "platform/fs/file.h"
#include "platform/markdown/markdown.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tohtml_render FILE\n");
    return 2;
  }
  Result<fs::Bytes> input = fs::readWholeFile(argv[1]);
  if (!input.ok()) {
    std::fprintf(stderr, "tohtml_render: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string html = markdown::toHtml(input->view());
  bool written = std::fwrite(html.data(), 1, html.size(), stdout) == html.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
