/*
 * Hands out the two leaf types as function-local statics, so the references that records and lists
 * keep stay valid until exit.
 */
#include "platform/json/schema.h"

namespace json {

const TypeOf<std::string>& text() {
  struct Text : TypeOf<std::string> {
    Text() : TypeOf<std::string>(Kind::Text, "string") {}
  };
  static const Text type;
  return type;
}

const TypeOf<bool>& boolean() {
  struct Bool : TypeOf<bool> {
    Bool() : TypeOf<bool>(Kind::Bool, "bool") {}
  };
  static const Bool type;
  return type;
}

}  // namespace json
