// JSON written as it is made, into an Output: the one place that places the commas and escapes
// the strings of every JSON this tool writes, the --json state and the page's data alike.
#ifndef TRACED_GRID_DIAGRAM_WRITER_H
#define TRACED_GRID_DIAGRAM_WRITER_H

#include <array>
#include <charconv>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace json {

// Where JSON text goes: kept, or handed on in pieces as it is written, so that the state of a long
// trace need not be in memory whole.
class Output {
 public:
  using Drain = std::function<void(std::string_view)>;
  Output() = default;
  explicit Output(Drain drain) : drain_(std::move(drain)) {}

  void Write(std::string_view piece);
  // Hands on what is left; returns the whole text when there is nothing to hand it to.
  std::string Finish();

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  Drain drain_;
  std::string text_;
};

// What a writer puts after each comma and after each key's colon, unless a Break says otherwise.
struct Spacing {
  std::string_view afterComma;
  std::string_view afterColon;
};
inline constexpr Spacing kCompact{"", ""};
inline constexpr Spacing kSpaced{" ", " "};

// Writes objects, arrays and their values in order; it tracks the open objects and arrays, so
// the commas between items come by themselves.
class Writer {
 public:
  explicit Writer(Output& out, Spacing spacing = kCompact) : out_(out), spacing_(spacing) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The name of the object member whose value comes next.
  void Key(std::string_view name);

  // `text` must be valid UTF-8.
  void String(std::string_view text);
  template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer> &&
                                                          !std::is_same_v<Integer, bool>>>
  void Number(Integer value) {
    BeforeValue();
    std::array<char, 24> digits{};
    const auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out_.Write(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  // The value, or null when there is none.
  template <typename Integer>
  void NumberOrNull(const std::optional<Integer>& value) {
    if (value) {
      Number(*value);
    } else {
      Null();
    }
  }
  void Bool(bool value);
  void Null();

  // A string too long to hold at once, written a piece at a time between Begin and End.
  void BeginString();
  void StringPiece(std::string_view text);
  void EndString();

  // Layout (a line break and an indent, say) that a reader of the text sees, written after the
  // comma before the next item in place of the usual space, or before the bracket that closes the
  // object or array when no item comes.
  void Break(std::string_view layout) { break_ = layout; }

 private:
  void Open(char bracket);
  void Close(char bracket);
  // The comma (when an item came before in the same object or array) and the layout before a
  // key, or before a value that has no key.
  void BeforeItem();
  void BeforeValue();
  void Quote(std::string_view text);

  Output& out_;
  Spacing spacing_;
  std::vector<bool> hasItems_;  // for each open object and array, whether an item has come
  bool afterKey_ = false;
  std::string_view break_;
  std::string escaped_;
};

// Appends `text` (valid UTF-8) to `into` escaped for a JSON string: a quote and a backslash, every
// control byte (a line end as \n and a tab as \t, the rest as \u00XX) and '<', so that nothing in
// a string can end the script element of a page that it is written into.
void AppendEscaped(std::string& into, std::string_view text);

// `text` (valid UTF-8) as a JSON string, quotes included.
std::string Quoted(std::string_view text);

}  // namespace json

#endif  // TRACED_GRID_DIAGRAM_WRITER_H
