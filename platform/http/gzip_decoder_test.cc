/*
 * Compresses samples with gzip(), which calls zlib's deflate directly, and runs most of them
 * through decode(), which acts as a caller does: feed() until the input ends, then finish(). The
 * tests cover piece sizes, members in a row, truncation, corruption by exact message, and a
 * failing sink.
 */
#include "platform/http/gzip_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace http {
namespace {

std::string gzip(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The single deflate() call below must finish the stream, so the buffer has to hold the worst
  // case from the start; total_out then gives the real length.
  std::string out(deflateBound(&z, uLong(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Feeds `compressed` in pieces of `piece` bytes; the decoded text, or the
// first error of feed() or finish().
Result<std::string> decode(const std::string& compressed, std::size_t piece = 4096) {
  GzipDecoder decoder;
  std::string decoded;
  auto sink = [&](std::string_view bytes) -> Status {
    decoded.append(bytes);
    return {};
  };
  // `piece` must not be zero, or the loop would not advance. Empty input skips the loop and leaves
  // the verdict to finish().
  for (std::size_t at = 0; at < compressed.size(); at += piece) {
    if (Status fed = decoder.feed(std::string_view(compressed).substr(at, piece), sink); !fed.ok()) {
      return fed.error();
    }
  }
  if (Status done = decoder.finish(); !done.ok()) return done.error();
  return decoded;
}

std::string text() {
  std::string s;
  // Each line takes at least 21 bytes, so the text has at least 105,000 and the decoder must fill
  // its 64 KiB window more than once.
  for (int i = 0; i < 5000; ++i) s += "line " + std::to_string(i * 7919 % 10007) + " of the export\n";
  return s;
}

TEST(GzipDecoder, CompleteStreamsDecodeWhateverTheirPieces) {
  const std::string plain = text();
  const std::string compressed = gzip(plain);
  // Pieces of one byte split the header and the trailer at every place.
  for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(16384), compressed.size()}) {
    SCOPED_TRACE(piece);
    Result<std::string> decoded = decode(compressed, piece);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message();
    EXPECT_EQ(*decoded, plain);
  }
  // Members in a row are one body, as gzip -d reads them.
  Result<std::string> joined = decode(gzip("first\n") + gzip("second\n"));
  ASSERT_TRUE(joined.ok()) << joined.error().message();
  EXPECT_EQ(*joined, "first\nsecond\n");
  Result<std::string> empty = decode(gzip(""));
  ASSERT_TRUE(empty.ok()) << empty.error().message();
  EXPECT_EQ(*empty, "");
}

// Every cut, in the header, the data or the checksum trailer, is caught.
TEST(GzipDecoder, StreamCutAnywhereIsTruncated) {
  const std::string compressed = gzip(text());
  // Cut 0 feeds nothing at all; the full size is left out because that stream is complete.
  for (std::size_t cut = 0; cut < compressed.size(); ++cut) {
    Result<std::string> decoded = decode(compressed.substr(0, cut), 997);
    ASSERT_FALSE(decoded.ok()) << "cut at " << cut;
    ASSERT_EQ(decoded.error().message(), "response body truncated: the gzip stream ends early")
        << "cut at " << cut;
  }
  // The 15 bytes hold the second member's 10-byte header and some of its data, so the finished
  // first member must no longer count.
  ASSERT_FALSE(decode(gzip("first\n") + gzip("second\n").substr(0, 15)).ok());
}

TEST(GzipDecoder, DamagedStreamsAreCorrupt) {
  const std::string good = gzip(text());
  auto flipped = [&](std::size_t at) {
    std::string bad = good;
    // XOR with a nonzero value is sure to change the byte. The last 8 bytes are the CRC-32 and
    // then the length, 4 bytes each, so size - 8 hits the checksum and size - 2 the length.
    bad[at] = char(bad[at] ^ 0x55);
    return bad;
  };
  struct Case {
    std::string name, compressed, error;
  } cases[] = {
      {"checksum", flipped(good.size() - 8), "response body corrupt: the gzip checksum does not match"},
      {"length", flipped(good.size() - 2), "response body corrupt: the gzip length does not match"},
      {"magic", flipped(0), "response body corrupt: not a valid gzip stream (incorrect header check)"},
      {"plain text", "# CV\n\nnot compressed at all\n",
       "response body corrupt: not a valid gzip stream (incorrect header check)"},
      {"garbage after a member", good + "trailing junk",
       "response body corrupt: not a valid gzip stream (incorrect header check)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> decoded = decode(c.compressed);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().message(), c.error);
  }
}

TEST(GzipDecoder, SinkErrorStopsTheDecoding) {
  GzipDecoder decoder;
  std::size_t calls = 0;
  Status fed = decoder.feed(gzip(text()), [&](std::string_view) -> Status {
    ++calls;
    return Error("response body larger than 10 bytes");
  });
  ASSERT_FALSE(fed.ok());
  EXPECT_EQ(fed.error().message(), "response body larger than 10 bytes");
  // The text needs more than one window, so a count of one shows that feed() stopped at the first
  // error.
  EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace http
