#include "platform/json/syntax.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/quote.h"
#include "platform/text/unicode.h"

namespace json {
namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The quotation marks that word processors and keyboards of many languages
// put where JSON needs '"' or where a text was meant: “ ” „ ‟ ‘ ’ ‚ ‛ « » ‹ › ＂.
bool isTypographicQuote(char32_t c) {
  return (c >= 0x2018 && c <= 0x201F) || c == 0xAB || c == 0xBB || c == 0x2039 || c == 0x203A ||
         c == 0xFF02;
}

// " (line L, column C)" for the byte at `offset`: lines counted by line
// feeds, columns by characters (bytes that do not continue a UTF-8
// sequence), both from 1, as an editor shows them.
std::string place(std::string_view data, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

enum class State : std::uint8_t {
  BeginValue,         // a value must start here
  BeginValueOrEmpty,  // just after '['
  BeginKeyOrEmpty,    // just after '{'
  BeginKey,           // after ',' in an object
  EndValue,           // a value has just ended
  EndTop,             // the top-level value has ended
  InString,
  InStringEscape,     // after '\'
  InUnicodeEscape,    // inside the four hex digits of "\u"
  Minus,              // after a leading '-'
  Zero,               // after a leading '0' or a whole integer part
  Integer,            // inside the digits of a nonzero integer part
  Dot,                // after the decimal point
  Fraction,           // inside the digits after the decimal point
  Exponent,           // after 'e' or 'E'
  ExponentSign,       // after the exponent's sign
  ExponentDigits,
  Literal,            // inside true, false or null
};

// What the innermost open container expects next.
enum class Open : std::uint8_t { ArrayElement, ObjectKey, ObjectValue };

class Checker {
 public:
  Status run(std::string_view data) {
    for (std::size_t at = 0; at < data.size(); ++at) {
      if (!step(static_cast<unsigned char>(data[at]))) return Error(failure(data, at));
    }
    if (!complete()) return Error("unexpected end of JSON input");
    return {};
  }

 private:
  // Advances by one byte; false (with error_ set) when it cannot continue.
  bool step(unsigned char c) {
    for (;;) {
      switch (state_) {
        case State::BeginValueOrEmpty:
          if (isSpace(c)) return true;
          if (c == ']') return close();
          state_ = State::BeginValue;
          continue;
        case State::BeginValue:
          return beginValue(c);
        case State::BeginKeyOrEmpty:
          if (isSpace(c)) return true;
          if (c == '}') return close();
          state_ = State::BeginKey;
          continue;
        case State::BeginKey:
          if (isSpace(c)) return true;
          if (c != '"') return fail("looking for beginning of object key string");
          state_ = State::InString;
          return true;
        case State::EndValue:
          if (open_.empty()) {
            state_ = State::EndTop;
            continue;
          }
          return endValue(c);
        case State::EndTop:
          return isSpace(c) || fail("after top-level value");
        case State::InString:
          if (c == '"') {
            state_ = State::EndValue;
          } else if (c == '\\') {
            state_ = State::InStringEscape;
          } else if (c < 0x20) {
            return fail("in string literal");
          }
          return true;
        case State::InStringEscape:
          switch (c) {
            case 'b': case 'f': case 'n': case 'r': case 't': case '\\': case '/': case '"':
              state_ = State::InString;
              return true;
            case 'u':
              hexLeft_ = 4;
              state_ = State::InUnicodeEscape;
              return true;
            default:
              return fail("in string escape code");
          }
        case State::InUnicodeEscape:
          if (!isHex(c)) return fail("in \\u hexadecimal character escape");
          if (--hexLeft_ == 0) state_ = State::InString;
          return true;
        case State::Minus:
          if (c == '0') {
            state_ = State::Zero;
          } else if (isDigit(c)) {
            state_ = State::Integer;
          } else {
            return fail("in numeric literal");
          }
          return true;
        case State::Integer:
          if (isDigit(c)) return true;
          state_ = State::Zero;
          continue;
        case State::Zero:
          if (c == '.') {
            state_ = State::Dot;
            return true;
          }
          if (c == 'e' || c == 'E') {
            state_ = State::Exponent;
            return true;
          }
          state_ = State::EndValue;
          continue;
        case State::Dot:
          if (!isDigit(c)) return fail("after decimal point in numeric literal");
          state_ = State::Fraction;
          return true;
        case State::Fraction:
          if (isDigit(c)) return true;
          if (c == 'e' || c == 'E') {
            state_ = State::Exponent;
            return true;
          }
          state_ = State::EndValue;
          continue;
        case State::Exponent:
          state_ = State::ExponentSign;
          if (c == '+' || c == '-') return true;
          continue;
        case State::ExponentSign:
          if (!isDigit(c)) return fail("in exponent of numeric literal");
          state_ = State::ExponentDigits;
          return true;
        case State::ExponentDigits:
          if (isDigit(c)) return true;
          state_ = State::EndValue;
          continue;
        case State::Literal:
          if (c != literal_[literalPos_]) {
            std::string context = "in literal ";
            context.append(literal_).append(" (expecting '");
            context.push_back(literal_[literalPos_]);
            context.append("')");
            return fail(context);
          }
          if (++literalPos_ == literal_.size()) state_ = State::EndValue;
          return true;
      }
    }
  }

  bool beginValue(unsigned char c) {
    if (isSpace(c)) return true;
    switch (c) {
      case '{':
        state_ = State::BeginKeyOrEmpty;
        return push(Open::ObjectKey);
      case '[':
        state_ = State::BeginValueOrEmpty;
        return push(Open::ArrayElement);
      case '"':
        state_ = State::InString;
        return true;
      case '-':
        state_ = State::Minus;
        return true;
      case '0':
        state_ = State::Zero;
        return true;
      case 't':
        return startLiteral("true");
      case 'f':
        return startLiteral("false");
      case 'n':
        return startLiteral("null");
      default:
        if (isDigit(c)) {
          state_ = State::Integer;
          return true;
        }
        return fail("looking for beginning of value");
    }
  }

  bool endValue(unsigned char c) {
    if (isSpace(c)) return true;
    switch (open_.back()) {
      case Open::ObjectKey:
        if (c != ':') return fail("after object key");
        open_.back() = Open::ObjectValue;
        state_ = State::BeginValue;
        return true;
      case Open::ObjectValue:
        if (c == ',') {
          open_.back() = Open::ObjectKey;
          state_ = State::BeginKey;
          return true;
        }
        if (c == '}') return close();
        return fail("after object key:value pair");
      case Open::ArrayElement:
        if (c == ',') {
          state_ = State::BeginValue;
          return true;
        }
        if (c == ']') return close();
        return fail("after array element");
    }
    return true;
  }

  bool push(Open open) {
    if (open_.size() == kMaxDepth) return fail("exceeded max depth");
    open_.push_back(open);
    return true;
  }

  bool close() {
    open_.pop_back();
    state_ = State::EndValue;
    return true;
  }

  bool startLiteral(std::string_view literal) {
    literal_ = literal;
    literalPos_ = 1;
    state_ = State::Literal;
    return true;
  }

  // Whether the data may end here: after the top-level value, or inside a
  // top-level number whose digits so far form a whole number.
  bool complete() const {
    if (!open_.empty()) return false;
    switch (state_) {
      case State::EndValue:
      case State::EndTop:
      case State::Zero:
      case State::Integer:
      case State::Fraction:
      case State::ExponentDigits:
        return true;
      default:
        return false;
    }
  }

  bool fail(std::string_view context) {
    context_ = context;
    return false;
  }

  // The message for the byte at `at`, which step() refused. The byte is
  // shown as the Latin-1 character of its value, except that a typographic
  // quote is shown whole, with the advice that it needs.
  std::string failure(std::string_view data, std::size_t at) const {
    char32_t shown = static_cast<unsigned char>(data[at]);
    bool typographic = false;
    if (shown >= 0xC0) {
      std::size_t len = 0;
      char32_t whole = unicode::decodeUtf8(data.substr(at), len);
      typographic = isTypographicQuote(whole);
      if (typographic) shown = whole;
    }
    std::string message = "invalid character ";
    message.append(text::quoteChar(shown)).append(" ").append(context_).append(place(data, at));
    if (typographic) message.append(": JSON needs straight quotes (\")");
    return message;
  }

  State state_ = State::BeginValue;
  std::vector<Open> open_;
  std::string_view literal_;
  std::size_t literalPos_ = 0;
  int hexLeft_ = 0;
  std::string context_;  // why the refused byte cannot continue the value
};

}  // namespace

Status checkSyntax(std::string_view data) { return Checker().run(data); }

}  // namespace json
