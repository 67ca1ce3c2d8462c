// Destination types for decoding: how a JSON value lands in a C++ record.
// A record type lists its members' keys, where each member lives and the
// member's own type; the decoder (decode.h) applies the same rules to every
// record through these descriptions.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace json {

// A text, a boolean, a record of named fields, or a list. Types are built once and
// referenced by the types that contain them, so they must outlive those;
// a type must not contain itself (the decoder's depth follows the types,
// never the input).
class Type {
 public:
  enum class Kind { Text, Bool, Record, List };

  struct Field {
    std::string key;    // the JSON member name
    const Type* type;   // the field's type
    std::function<void*(void*)> locate;  // the field inside a record object
    // When set, called on the record object once the member has a value
    // other than null: it tells a member left out from one given empty.
    std::function<void(void*)> markGiven;
  };

  Type(const Type&) = default;
  Type& operator=(const Type&) = default;
  virtual ~Type() = default;

  Kind kind() const { return kind_; }
  // The name shown in messages: "string", "bool", "Document", "[]string".
  const std::string& name() const { return name_; }

  // Records: the fields in declared order.
  const std::vector<Field>& fields() const { return fields_; }

  // Lists: the element type, and the two operations the decoder needs.
  const Type& element() const { return *element_; }
  void clear(void* list) const { clear_(list); }
  // Appends a default element and returns it.
  void* append(void* list) const { return append_(list); }

 protected:
  Type(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  Kind kind_;
  std::string name_;
  std::vector<Field> fields_;
  const Type* element_ = nullptr;
  void (*clear_)(void*) = nullptr;
  void* (*append_)(void*) = nullptr;
};

// A Type whose values are stored in a T.
template <class T>
class TypeOf : public Type {
 protected:
  using Type::Type;
};

// The type of text fields, stored in std::string.
const TypeOf<std::string>& text();

// The type of boolean fields (true or false), stored in bool.
const TypeOf<bool>& boolean();

// A record stored in a T, built by naming its fields:
//   Record<Dirs>("Dirs").field("output", &Dirs::output, text())
template <class T>
class Record : public TypeOf<T> {
 public:
  explicit Record(std::string name) : TypeOf<T>(Type::Kind::Record, std::move(name)) {}

  template <class U>
  Record& field(std::string key, U T::*member, const TypeOf<U>& type) {
    this->fields_.push_back(Type::Field{std::move(key), &type, [member](void* record) -> void* {
                                          return &(static_cast<T*>(record)->*member);
                                        }, nullptr});
    return *this;
  }

  // The same, and `given` becomes true when the data gives the member a
  // value other than null.
  template <class U>
  Record& field(std::string key, U T::*member, const TypeOf<U>& type, bool T::*given) {
    field(std::move(key), member, type);
    this->fields_.back().markGiven = [given](void* record) { static_cast<T*>(record)->*given = true; };
    return *this;
  }
};

// A list of elements of type `element`, stored in a std::vector<E>.
template <class E>
class ListOf : public TypeOf<std::vector<E>> {
 public:
  explicit ListOf(const TypeOf<E>& element)
      : TypeOf<std::vector<E>>(Type::Kind::List, "[]" + element.name()) {
    this->element_ = &element;
    this->clear_ = [](void* list) { static_cast<std::vector<E>*>(list)->clear(); };
    this->append_ = [](void* list) -> void* {
      return &static_cast<std::vector<E>*>(list)->emplace_back();
    };
  }
};

}  // namespace json
