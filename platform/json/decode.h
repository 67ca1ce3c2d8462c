// Decoding JSON into records described by schema.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/json/schema.h"

namespace json {

// A member that decoding skipped because no key of its record matches it.
struct SkippedMember {
  // The member's place as written in the data: member names as they appear
  // there, joined by ".", list positions as "[i]" ("list[2].nmae").
  std::string path;
  // The key of that record the name is probably a misspelling of (see
  // nearKey), or "" when none is close.
  std::string nearKey;

  bool operator==(const SkippedMember&) const = default;
};

// Decodes `data` into `target`, which must hold a value of `type`.
//
// The whole of `data` is checked first (checkSyntax); on a syntax error
// nothing is set. Then, in one pass:
//  - a member fills the field whose key equals its name, else one whose key
//    equals it under Unicode simple case folding; other members are skipped
//    with their whole value;
//  - a text takes a string (escapes decoded; bytes of invalid UTF-8 and
//    unpaired surrogate escapes become U+FFFD), a boolean true or false, a
//    record an object (merged into what the record holds), a list an array
//    (replacing the list);
//  - null leaves a text, boolean or record as it was and empties a list, so
//    a null element is a default element;
//  - a value of another kind is a type mismatch: it is skipped, decoding
//    goes on, and the first mismatch is the error at the end, e.g.
//    "cannot decode number into Document field documents.list.id of type
//    string" ("... into value of type Config" at the top level).
// When `skipped` is given, every skipped member is appended to it in the
// order of the data (a member inside a skipped value is not one of its
// own); after a type mismatch too, and nothing after a syntax error.
Status decodeInto(std::string_view data, const Type& type, void* target,
                  std::vector<SkippedMember>* skipped = nullptr);

template <class T>
Status decode(std::string_view data, const TypeOf<T>& type, T& target,
              std::vector<SkippedMember>* skipped = nullptr) {
  return decodeInto(data, type, &target, skipped);
}

}  // namespace json
