#include "platform/json/syntax.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/quote.h"

namespace json {
namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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
    for (char ch : data) {
      if (!step(static_cast<unsigned char>(ch))) return Error(std::move(error_));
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
          if (c != '"') return fail(c, "looking for beginning of object key string");
          state_ = State::InString;
          return true;
        case State::EndValue:
          if (open_.empty()) {
            state_ = State::EndTop;
            continue;
          }
          return endValue(c);
        case State::EndTop:
          return isSpace(c) || fail(c, "after top-level value");
        case State::InString:
          if (c == '"') {
            state_ = State::EndValue;
          } else if (c == '\\') {
            state_ = State::InStringEscape;
          } else if (c < 0x20) {
            return fail(c, "in string literal");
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
              return fail(c, "in string escape code");
          }
        case State::InUnicodeEscape:
          if (!isHex(c)) return fail(c, "in \\u hexadecimal character escape");
          if (--hexLeft_ == 0) state_ = State::InString;
          return true;
        case State::Minus:
          if (c == '0') {
            state_ = State::Zero;
          } else if (isDigit(c)) {
            state_ = State::Integer;
          } else {
            return fail(c, "in numeric literal");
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
          if (!isDigit(c)) return fail(c, "after decimal point in numeric literal");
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
          if (!isDigit(c)) return fail(c, "in exponent of numeric literal");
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
            return fail(c, context);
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
        return push(c, Open::ObjectKey);
      case '[':
        state_ = State::BeginValueOrEmpty;
        return push(c, Open::ArrayElement);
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
        return fail(c, "looking for beginning of value");
    }
  }

  bool endValue(unsigned char c) {
    if (isSpace(c)) return true;
    switch (open_.back()) {
      case Open::ObjectKey:
        if (c != ':') return fail(c, "after object key");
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
        return fail(c, "after object key:value pair");
      case Open::ArrayElement:
        if (c == ',') {
          state_ = State::BeginValue;
          return true;
        }
        if (c == ']') return close();
        return fail(c, "after array element");
    }
    return true;
  }

  bool push(unsigned char c, Open open) {
    if (open_.size() == kMaxDepth) return fail(c, "exceeded max depth");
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

  bool fail(unsigned char c, std::string_view context) {
    error_ = "invalid character ";
    error_.append(text::quoteChar(c)).append(" ").append(context);
    return false;
  }

  State state_ = State::BeginValue;
  std::vector<Open> open_;
  std::string_view literal_;
  std::size_t literalPos_ = 0;
  int hexLeft_ = 0;
  std::string error_;
};

}  // namespace

Status checkSyntax(std::string_view data) { return Checker().run(data); }

}  // namespace json
