/*
 * Turns gzip data into plain bytes by running zlib's inflate over each piece and handing the
 * output to the caller's sink, one window at a time. The zlib state and memberEnded_ carry over
 * between feed() calls, so a piece may end at any byte. Output can reach the sink before the
 * member's checksum is checked, so only a finish() that succeeds after the last feed() vouches for
 * the whole body.
 */
#include "platform/http/gzip_decoder.h"

#include <cstring>
#include <string>

namespace http {
namespace {

constexpr std::size_t kWindow = 64 * 1024;
// zlib's window bits for a gzip wrapper only (no raw or zlib streams).
constexpr int kGzipOnly = 16 + MAX_WBITS;

}  // namespace

GzipDecoder::GzipDecoder() : window_(new (std::nothrow) unsigned char[kWindow]) {
  // The window is tested first, so zlib is not set up without one; the destructor calls
  // inflateEnd() only if both steps succeeded.
  initialized_ = window_ != nullptr && inflateInit2(&stream_, kGzipOnly) == Z_OK;
}

GzipDecoder::~GzipDecoder() {
  if (initialized_) inflateEnd(&stream_);
}

Status GzipDecoder::feed(std::string_view compressed, const Sink& sink) {
  if (!initialized_) return Error("out of memory");
  // zlib counts its input in uInt; a larger piece goes in parts.
  constexpr std::size_t kMostAtOnce = std::size_t(1) << 30;
  while (compressed.size() > kMostAtOnce) {
    if (Status fed = feed(compressed.substr(0, kMostAtOnce), sink); !fed.ok()) return fed;
    compressed.remove_prefix(kMostAtOnce);
  }
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream_.avail_in = uInt(compressed.size());
  // Output still pending when the input runs out comes with the next feed(). The end of a member
  // cannot be left behind this way, since inflate does not use up the 8-byte trailer before all
  // output is written.
  while (stream_.avail_in > 0) {
    if (memberEnded_) {
      // Another member follows the one that ended.
      inflateReset(&stream_);
      memberEnded_ = false;
    }
    stream_.next_out = window_.get();
    stream_.avail_out = uInt(kWindow);
    int rc = inflate(&stream_, Z_NO_FLUSH);
    if (rc == Z_MEM_ERROR) return Error("out of memory");
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return corrupt();
    std::size_t produced = kWindow - stream_.avail_out;
    if (produced > 0) {
      // The view points into window_, which the next round overwrites.
      Status kept = sink(std::string_view(reinterpret_cast<const char*>(window_.get()), produced));
      if (!kept.ok()) return kept;
    }
    memberEnded_ = rc == Z_STREAM_END;
    if (rc == Z_BUF_ERROR && produced == 0) break;  // no progress: wants more input
  }
  return {};
}

Status GzipDecoder::finish() const {
  if (!memberEnded_) return Error("response body truncated: the gzip stream ends early");
  return {};
}

Status GzipDecoder::corrupt() const {
  const char* why = stream_.msg != nullptr ? stream_.msg : "invalid data";
  if (std::strcmp(why, "incorrect data check") == 0) {
    return Error("response body corrupt: the gzip checksum does not match");
  }
  if (std::strcmp(why, "incorrect length check") == 0) {
    return Error("response body corrupt: the gzip length does not match");
  }
  return Error(std::string("response body corrupt: not a valid gzip stream (") + why + ")");
}

}  // namespace http
