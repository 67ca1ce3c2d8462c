/*
 * Turns JSON text into typed records in a single left-to-right pass, once checkSyntax has accepted
 * the whole input. Reader is a cursor over the bytes that knows nothing of types; Decoder walks
 * the type tree beside it and decides, value by value, whether to store, descend or skip. Both
 * rest on one rule: a value is consumed exactly to its end, so that the next call finds a comma or
 * a closing bracket. A mismatch does not stop the walk; the first one is kept and returned at the
 * end.
 */
#include "platform/json/decode.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/json/near_key.h"
#include "platform/json/syntax.h"
#include "platform/text/unicode.h"

namespace json {

namespace {

enum class Token { Object, Array, String, Number, True, False, Null };

// True and False share one name, so a mismatch message tells the kind of the value and not which
// boolean it was.
const char* tokenName(Token token) {
  switch (token) {
    case Token::Object: return "object";
    case Token::Array: return "array";
    case Token::String: return "string";
    case Token::Number: return "number";
    case Token::True:
    case Token::False: return "bool";
    case Token::Null: return "null";
  }
  return "";
}

// Takes hex digits only: whatever falls outside the two tested ranges is treated as 'A' to 'F', so
// 'F' gives 5 + 10 = 15.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Reads through data that checkSyntax has accepted, so it never meets a
// malformed value and need not check for one.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  // Tells the kind from the first character and consumes nothing but white space, so it can be
  // called again before the value is read. Anything but the six listed characters must begin a
  // number, which holds because the syntax was checked.
  Token peek() {
    skipSpace();
    switch (data_[pos_]) {
      case '{': return Token::Object;
      case '[': return Token::Array;
      case '"': return Token::String;
      case 't': return Token::True;
      case 'f': return Token::False;
      case 'n': return Token::Null;
      default: return Token::Number;
    }
  }

  // Skips the next value, nested ones included, without recursion.
  void skipValue() {
    skipSpace();
    // Brackets are counted without regard to their kind, since the input is known to be balanced.
    // In [1,"]"] the depth rises to 1, the string is stepped over whole so that its bracket does
    // not count, and the last one brings it back to 0.
    std::size_t depth = 0;
    do {
      char c = data_[pos_];
      if (c == '"') {
        skipString();
        // Inside do-while, continue goes to the depth test, so a lone string at depth 0 ends the
        // loop after one round.
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        --depth;
      } else if (c != ',' && c != ':' && !isSpace(c)) {
        skipScalar();
        continue;
      }
      ++pos_;
    } while (depth > 0);
  }

  // Opens the object or array at the reader.
  void enter() {
    skipSpace();
    ++pos_;
  }

  // Moves to the next member of the open object and reads its name; false,
  // with the object closed, after the last one.
  bool nextMember(std::string& name) {
    if (!nextItem('}')) return false;
    name = readString();
    skipSpace();
    ++pos_;  // ':'
    return true;
  }

  // Moves to the next element of the open array; false, with the array
  // closed, after the last one.
  bool nextElement() { return nextItem(']'); }

  // Reads the string at the reader with escapes decoded.
  std::string readString() {
    skipSpace();
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      std::size_t run = pos_;
      while (isPlain(data_[pos_])) ++pos_;
      out.append(data_, run, pos_ - run);
      unsigned char c = static_cast<unsigned char>(data_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        readEscape(out);
      } else {
        std::size_t len = 0;
        // Decoding and encoding again keeps valid characters and replaces invalid bytes. The loop
        // moves on by len alone here, so len must come back as at least 1.
        unicode::appendUtf8(out, unicode::decodeUtf8(data_.substr(pos_), len));
        pos_ += len;
      }
    }
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool isPlain(char c) {
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x80;
  }

  void skipSpace() {
    while (pos_ < data_.size() && isSpace(data_[pos_])) ++pos_;
  }

  void skipString() {
    ++pos_;
    while (data_[pos_] != '"') pos_ += data_[pos_] == '\\' ? 2 : 1;
    ++pos_;
  }

  void skipScalar() {
    // A scalar at the top level may run to the end of the data with no delimiter after it, hence
    // the bound.
    while (pos_ < data_.size()) {
      char c = data_[pos_];
      if (isSpace(c) || c == ',' || c == ':' || c == ']' || c == '}') return;
      ++pos_;
    }
  }

  // Serves the first item and later ones alike, as the comma is taken only if present. The item
  // before must have been consumed in full.
  bool nextItem(char close) {
    skipSpace();
    if (data_[pos_] == close) {
      ++pos_;
      return false;
    }
    if (data_[pos_] == ',') ++pos_;
    return true;
  }

  // Four hex digits of a \u escape starting at `at`, or -1 when there is no
  // such escape there.
  long unicodeEscapeAt(std::size_t at) const {
    if (at + 6 > data_.size() || data_[at] != '\\' || data_[at + 1] != 'u') return -1;
    long value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) value = value * 16 + hexValue(data_[i]);
    return value;
  }

  void readEscape(std::string& out) {
    char c = data_[pos_ + 1];
    if (c != 'u') {
      switch (c) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        default: out.push_back(c); break;  // '"', '\\' or '/'
      }
      pos_ += 2;
      return;
    }
    auto unit = static_cast<char32_t>(unicodeEscapeAt(pos_));
    pos_ += 6;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      long low = unicodeEscapeAt(pos_);
      if (unit <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        pos_ += 6;
        unit = 0x10000 + ((unit - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
      } else {
        unit = unicode::kReplacement;
      }
    }
    unicode::appendUtf8(out, unit);
  }

  std::string_view data_;
  std::size_t pos_ = 0;
};

class Decoder {
 public:
  Decoder(std::string_view data, std::vector<SkippedMember>* skipped)
      : in_(data), skipped_(skipped) {}

  Status run(const Type& type, void* target) {
    value(type, target, nullptr);
    if (mismatch_) return std::move(*mismatch_);
    return {};
  }

 private:
  // Decodes the next value into `target` of type `type`; `record` is the
  // record type whose field this is (null at the top level).
  void value(const Type& type, void* target, const Type* record) {
    Token token = in_.peek();
    // Null is settled before the type's kind is looked at, so it is never a mismatch.
    if (token == Token::Null) {
      in_.skipValue();
      if (type.kind() == Type::Kind::List) type.clear(target);
      return;
    }
    switch (type.kind()) {
      case Type::Kind::Text:
        if (token == Token::String) {
          *static_cast<std::string*>(target) = in_.readString();
          return;
        }
        break;
      case Type::Kind::Bool:
        if (token == Token::True || token == Token::False) {
          in_.skipValue();
          *static_cast<bool*>(target) = token == Token::True;
          return;
        }
        break;
      case Type::Kind::Record:
        if (token == Token::Object) {
          object(type, target);
          return;
        }
        break;
      case Type::Kind::List:
        if (token == Token::Array) {
          list(type, target, record);
          return;
        }
        break;
    }
    noteMismatch(token, type, record);
    // The target keeps its value, but the reader must still pass the unfitting one to stay in step
    // with the data.
    in_.skipValue();
  }

  void object(const Type& type, void* target) {
    in_.enter();
    std::string name;
    while (in_.nextMember(name)) {
      const std::size_t mark = written_.size();
      if (mark > 0) written_.push_back('.');
      written_.append(name);
      const Type::Field* field = find(type, name);
      if (field == nullptr) {
        if (skipped_ != nullptr) skipped_->push_back({written_, std::string(suggest(type, name))});
        in_.skipValue();
      } else {
        // path_ takes the schema's key while written_ has the data's spelling, so {"LABEL":1} is
        // reported as field label.
        path_.push_back(field->key);
        // Runs before the value is decoded, so a member of the wrong kind is marked as given too,
        // while null is not.
        if (field->markGiven && in_.peek() != Token::Null) field->markGiven(target);
        value(*field->type, field->locate(target), &type);
        path_.pop_back();
      }
      written_.resize(mark);
    }
  }

  void list(const Type& type, void* target, const Type* record) {
    type.clear(target);
    in_.enter();
    for (std::size_t index = 0; in_.nextElement(); ++index) {
      const std::size_t mark = written_.size();
      written_.append("[").append(std::to_string(index)).append("]");
      // The element is appended before its value is read, so a null or mismatched one still holds
      // its place with a default. Passing `record` on makes an error name the record whose field
      // holds the list.
      value(type.element(), type.append(target), record);
      written_.resize(mark);
    }
  }

  static std::string_view suggest(const Type& type, const std::string& name) {
    std::vector<std::string_view> keys;
    for (const Type::Field& field : type.fields()) keys.push_back(field.key);
    return nearKey(name, keys);
  }

  static const Type::Field* find(const Type& type, const std::string& name) {
    // The exact pass must finish before the folding one starts, or an earlier key differing in
    // case would win over an exact match.
    for (const Type::Field& field : type.fields()) {
      if (field.key == name) return &field;
    }
    for (const Type::Field& field : type.fields()) {
      if (unicode::equalFold(field.key, name)) return &field;
    }
    return nullptr;
  }

  void noteMismatch(Token found, const Type& expected, const Type* record) {
    if (mismatch_) return;
    std::string message = "cannot decode ";
    message.append(tokenName(found)).append(" into ");
    if (record == nullptr) {
      message.append("value");
    } else {
      message.append(record->name()).append(" field ");
      for (std::size_t i = 0; i < path_.size(); ++i) {
        if (i > 0) message.push_back('.');
        message.append(path_[i]);
      }
    }
    message.append(" of type ").append(expected.name());
    mismatch_.emplace(std::move(message));
  }

  Reader in_;
  std::vector<std::string_view> path_;  // keys from the top to the current field
  std::string written_;  // the current member's place as the data writes it
  // Null when the caller wants no such list; the search for a near key is then left out as well.
  std::vector<SkippedMember>* skipped_;
  std::optional<Error> mismatch_;
};

}  // namespace

Status decodeInto(std::string_view data, const Type& type, void* target,
                  std::vector<SkippedMember>* skipped) {
  // Must come before the Decoder is built: Reader indexes the data without checking for malformed
  // input.
  if (Status syntax = checkSyntax(data); !syntax.ok()) return syntax;
  return Decoder(data, skipped).run(type, target);
}

}  // namespace json
