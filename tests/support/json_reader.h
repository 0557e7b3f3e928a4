// A small reader of JSON text for the tests: objects, arrays, strings, numbers, true, false and
// null, as RFC 8259 has them. It keeps an object's members in their order, refuses anything that
// is not JSON, and hands out values only as the type they are, so a test sees a wrong type as an
// error instead of a quiet default.
#ifndef TRACED_GRID_TESTS_JSON_READER_H
#define TRACED_GRID_TESTS_JSON_READER_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Text that is not JSON, or a value asked for as a type it is not.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Value {
 public:
  enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

  [[nodiscard]] Type type() const { return type_; }
  [[nodiscard]] bool IsNull() const { return type_ == Type::Null; }
  [[nodiscard]] bool AsBool() const;
  // A number without fraction or exponent that fits 64 bits.
  [[nodiscard]] std::int64_t AsInt() const;
  [[nodiscard]] const std::string& AsString() const;
  [[nodiscard]] const std::vector<Value>& AsArray() const;
  // An object's members, in the order of the text.
  [[nodiscard]] const std::vector<std::string>& Keys() const;
  [[nodiscard]] const std::vector<Value>& Members() const;
  // The member called `key`, or nullptr when there is none (or this is no object).
  [[nodiscard]] const Value* Find(std::string_view key) const;
  // The member called `key`; an Error when there is none.
  [[nodiscard]] const Value& operator[](std::string_view key) const;

  // The value as one line of compact JSON, for messages.
  [[nodiscard]] std::string Text() const;

 private:
  friend class Parser;

  Type type_ = Type::Null;
  bool boolean_ = false;
  std::string text_;               // a string's contents, or a number as written
  std::vector<std::string> keys_;  // an object's member names
  std::vector<Value> items_;       // an array's items, or an object's member values
};

// Reads `text`, which must hold exactly one JSON value (white space around it aside).
Value Parse(std::string_view text);

}  // namespace json

#endif  // TRACED_GRID_TESTS_JSON_READER_H
