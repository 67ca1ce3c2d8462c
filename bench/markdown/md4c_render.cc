// Renders a Markdown file to HTML on standard output with md4c, in a dialect
// close to md2html's (tables, strikethrough, bare URL autolinks, math): the
// peer that md2html is measured against.
//   md4c_render FILE
#include <md4c-html.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

void writeOut(const MD_CHAR* text, MD_SIZE size, void*) {
  std::fwrite(text, 1, size, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: md4c_render FILE\n");
    return 2;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(argv[1], "rb"), std::fclose);
  std::string input;
  char buffer[1 << 16];
  for (std::size_t n; in && (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
    input.append(buffer, n);
  }
  if (!in || std::ferror(in.get())) {
    std::fprintf(stderr, "md4c_render: cannot read %s\n", argv[1]);
    return 1;
  }
  const unsigned flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH |
                         MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_LATEXMATHSPANS;
  if (md_html(input.data(), static_cast<MD_SIZE>(input.size()), writeOut, nullptr, flags, 0) != 0) {
    std::fprintf(stderr, "md4c_render: rendering failed\n");
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
