// md2html: renders a Markdown file (or standard input) as an HTML fragment
// on standard output.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/markdown/markdown.h"

namespace {

bool readAll(std::FILE* in, std::string& out) {
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) out.append(buffer, n);
  return std::ferror(in) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: md2html [file.md]\n");
    return 1;
  }
  const char* name = argc == 2 ? argv[1] : "standard input";
  std::string input;
  bool ok;
  int err = 0;
  if (argc == 2) {
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "md2html: cannot read %s: %s\n", name, std::strerror(errno));
      return 1;
    }
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && st.st_size > 0) input.reserve(static_cast<std::size_t>(st.st_size));
    ok = readAll(in, input);
    err = errno;
    std::fclose(in);
  } else {
    ok = readAll(stdin, input);
    err = errno;
  }
  if (!ok) {
    std::fprintf(stderr, "md2html: cannot read %s: %s\n", name, std::strerror(err));
    return 1;
  }
  std::string html = markdown::toHtml(input);
  if (std::fwrite(html.data(), 1, html.size(), stdout) != html.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "md2html: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
