/*
 * Turns JSON text into a tree of Values and gives checked access to it. Parse makes a Parser,
 * whose Document reads one value through Next; Next picks a reader by the first character, and the
 * object and array readers call Next again for what they hold. All of them share one position,
 * at_, which moves only forward. The first mistake throws an Error, so no partly read tree reaches
 * the caller. The accessors check the type before they hand out a field, and Text writes a tree
 * back for their messages.
 */
#include "json_reader.h"

#include <cerrno>
#include <cstdlib>

namespace json {

namespace {

const char* NameOf(Value::Type type) {
  switch (type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return "a boolean";
    case Value::Type::Number:
      return "a number";
    case Value::Type::String:
      return "a string";
    case Value::Type::Array:
      return "an array";
    case Value::Type::Object:
      return "an object";
  }
  return "unknown";
}

void Expect(const Value& value, Value::Type type) {
  if (value.type() != type) {
    throw Error(std::string("expected ") + NameOf(type) + ", found " + value.Text());
  }
}

// Writes one code point as one to four bytes: the lead byte takes the top bits and each later byte
// six more. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. ReadString has already refused
// lone surrogates and joined pairs, so none arrives here.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr std::string_view kDigits = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(c);
      out += "\\u00";
      out += kDigits[byte >> 4U];
      out += kDigits[byte & 0xFU];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

// Reads one text once, from start to end. It holds only a view, so the text must outlive it; the
// Values it fills own copies of their strings. Every reader starts with at_ on the first character
// of its item and leaves it just past the last.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Value Document() {
    Value value = Next(0);
    SkipSpace();
    if (at_ != text_.size()) {
      Fail("text after the value");
    }
    return value;
  }

 private:
  // Deeper than any output a test reads; a bound keeps a broken input from exhausting the stack.
  static constexpr int kMostDepth = 64;

  [[noreturn]] void Fail(const std::string& what) const {
    throw Error("not JSON at byte " + std::to_string(at_) + ": " + what);
  }

  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // At the end of the text this gives a null character, which begins no JSON token, so callers
  // need no length check of their own.
  [[nodiscard]] char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  // Moves on only when the whole word matches. Near the end substr comes back shorter and compares
  // unequal, but at_ must not be past the end, where substr throws.
  bool Take(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  Value Next(int depth) {
    // The outermost value has depth 0 and scalars count too: 65 nested arrays pass if the
    // innermost is empty, while a number inside it would be at depth 65 and fail.
    if (depth > kMostDepth) {
      Fail("nested too deeply");
    }
    SkipSpace();
    Value value;
    const char c = Peek();
    if (c == '{') {
      ReadObject(value, depth);
    } else if (c == '[') {
      ReadArray(value, depth);
    } else if (c == '"') {
      value.type_ = Value::Type::String;
      value.text_ = ReadString();
    } else if (Take("true")) {
      // Only the letters are matched here. In "truex" the x is left over, and whoever reads on
      // from there refuses it.
      value.type_ = Value::Type::Bool;
      value.boolean_ = true;
    } else if (Take("false")) {
      // boolean_ already starts as false.
      value.type_ = Value::Type::Bool;
    } else if (Take("null")) {
      value.type_ = Value::Type::Null;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value.type_ = Value::Type::Number;
      value.text_ = ReadNumber();
    } else {
      Fail("a value was expected");
    }
    return value;
  }

  void ReadObject(Value& value, int depth) {
    value.type_ = Value::Type::Object;
    ++at_;  // the brace
    SkipSpace();
    if (Take("}")) {
      return;
    }
    for (;;) {
      SkipSpace();
      if (Peek() != '"') {
        Fail("a member name was expected");
      }
      // The name and its value are appended in step, so keys_[i] belongs to items_[i]; Find and
      // Text rely on that. A repeated name is kept both times.
      value.keys_.push_back(ReadString());
      SkipSpace();
      if (!Take(":")) {
        Fail("a colon was expected");
      }
      value.items_.push_back(Next(depth + 1));
      SkipSpace();
      if (Take("}")) {
        return;
      }
      if (!Take(",")) {
        Fail("a comma or a closing brace was expected");
      }
    }
  }

  void ReadArray(Value& value, int depth) {
    value.type_ = Value::Type::Array;
    ++at_;  // the bracket
    SkipSpace();
    if (Take("]")) {
      return;
    }
    for (;;) {
      // After a comma the loop comes back here and needs a value, so "[1,]" fails at the bracket.
      // Only the check before the loop lets an array be empty.
      value.items_.push_back(Next(depth + 1));
      SkipSpace();
      if (Take("]")) {
        return;
      }
      if (!Take(",")) {
        Fail("a comma or a closing bracket was expected");
      }
    }
  }

  // Reads exactly four digits, most significant first: "00e9" goes 0, 0, 14, then 14 * 16 + 9 =
  // 233.
  std::uint32_t ReadHex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        Fail("four hexadecimal digits were expected");
      }
      code = code * 16 + digit;
      ++at_;
    }
    return code;
  }

  std::string ReadString() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) {
        Fail("the string is not closed");
      }
      const char c = text_[at_++];
      if (c == '"') {
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        Fail("a control character in a string");
      }
      if (c != '\\') {
        // Bytes from 0x80 up are copied as they stand, so UTF-8 text passes through unchanged.
        out += c;
        continue;
      }
      const char escape = Peek();
      // If the text ends after the backslash, this steps one past the end, but the null character
      // from Peek leads to the default case, which throws before anything reads there.
      ++at_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = ReadHex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!Take("\\u")) {
              Fail("a high surrogate without its low one");
            }
            const std::uint32_t low = ReadHex4();
            if (low < 0xDC00 || low > 0xDFFF) {
              Fail("a high surrogate without its low one");
            }
            // Each half carries ten bits above 0x10000. For D83D DE00 that is 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            Fail("a low surrogate on its own");
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          Fail("an unknown escape");
      }
    }
  }

  // The number's text, checked against JSON's grammar.
  std::string ReadNumber() {
    const std::size_t start = at_;
    const auto digits = [&] {
      const std::size_t first = at_;
      while (Peek() >= '0' && Peek() <= '9') {
        ++at_;
      }
      return at_ - first;
    };
    Take("-");
    // A leading zero must be the whole integer part: "0.5" and "-0" pass, "01" does not. Without a
    // zero, at least one digit is needed, so a lone "-" fails.
    if (Take("0")) {
      if (Peek() >= '0' && Peek() <= '9') {
        Fail("a number with a leading zero");
      }
    } else if (digits() == 0) {
      Fail("a digit was expected");
    }
    // digits runs only once the point has been taken, so "1" goes on untouched and "1." fails.
    if (Take(".") && digits() == 0) {
      Fail("a digit was expected after the point");
    }
    if (Take("e") || Take("E")) {
      if (!Take("+")) {
        Take("-");
      }
      if (digits() == 0) {
        Fail("a digit was expected in the exponent");
      }
    }
    // Kept as written, not converted, so a number too large for 64 bits still parses and loses no
    // digits; AsInt applies the range.
    return std::string(text_.substr(start, at_ - start));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool Value::AsBool() const {
  Expect(*this, Type::Bool);
  return boolean_;
}

std::int64_t Value::AsInt() const {
  Expect(*this, Type::Number);
  // This judges the spelling, not the value: "1.0" and "1e2" are refused too.
  if (text_.find_first_of(".eE") != std::string::npos) {
    throw Error("expected a whole number, found " + text_);
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one. 9223372036854775808 sets it and is refused.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text_.c_str(), &end, 10);
  if (errno != 0 || end != text_.c_str() + text_.size()) {
    throw Error("a whole number out of range: " + text_);
  }
  return number;
}

const std::string& Value::AsString() const {
  Expect(*this, Type::String);
  return text_;
}

const std::vector<Value>& Value::AsArray() const {
  Expect(*this, Type::Array);
  return items_;
}

const std::vector<std::string>& Value::Keys() const {
  Expect(*this, Type::Object);
  return keys_;
}

const std::vector<Value>& Value::Members() const {
  Expect(*this, Type::Object);
  return items_;
}

// Searches in text order, so the first of several equal names wins. The pointer leads into this
// Value's own items_ and is good only while they live unchanged.
const Value* Value::Find(std::string_view key) const {
  if (type_ != Type::Object) {
    return nullptr;
  }
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      return &items_[i];
    }
  }
  return nullptr;
}

const Value& Value::operator[](std::string_view key) const {
  Expect(*this, Type::Object);
  const Value* member = Find(key);
  if (member == nullptr) {
    throw Error("no member \"" + std::string(key) + "\" in " + Text());
  }
  return *member;
}

std::string Value::Text() const {
  std::string out;
  switch (type_) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return boolean_ ? "true" : "false";
    case Type::Number:
      return text_;
    case Type::String:
      AppendQuoted(out, text_);
      return out;
    case Type::Array:
      out += '[';
      for (std::size_t i = 0; i < items_.size(); ++i) {
        out += (i > 0 ? "," : "") + items_[i].Text();
      }
      return out + ']';
    case Type::Object:
      out += '{';
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) {
          out += ',';
        }
        AppendQuoted(out, keys_[i]);
        out += ':' + items_[i].Text();
      }
      return out + '}';
  }
  return out;
}

Value Parse(std::string_view text) { return Parser(text).Document(); }

}  // namespace json
