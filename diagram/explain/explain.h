// Every line of a trace in words: one plain sentence for each line, saying what it shows in terms
// of the traced classes and naming the objects by their role and their address, and why the line
// comes where it does in the language's terms. Every fact in it is the model's: where the model
// took a line's meaning as the likeliest, the sentence says so and no more. All the wording
// lives here, in one table of templates, and both `--explain` and the page use it: a line's
// sentence is first written as a code (which template, and what fills its slots), and the code is
// then filled in, by Render here and by the page's script there, in the same way. The page
// carries the table and the codes, so a trace of a million lines does not carry a million
// sentences.
//
// A code is a list of tokens separated by single spaces: a template's number, then one token for
// each of its slots, in order; a phrase slot takes a whole code of its own in its place. Each
// template says what its slots hold, one letter a slot:
//   w  a word shown as it is (a number, an address, a name of a function)
//   g  a grid, by its number: its name        r  a row, by its number: its name
//   h  a row, by its number: its address      b  a block, by its number: its address
//   a  a grid, by its number: its row array's address
//   e  an element's index, shown as it is; it belongs to the block named last
//   p  a phrase: another template, with its own slots
//   X  a block, Y a row, Z a grid, S the stop: named by the line but not shown in its words
// A capital G, R, H, B, A or E is an object (or element) that the line itself acts on: the page
// marks it in the picture. E is an element that operator[] returns a reference to, W one written,
// V one read back; they show as E does. X, Y, Z and S are always acted on.
#ifndef TRACED_GRID_DIAGRAM_EXPLAIN_H
#define TRACED_GRID_DIAGRAM_EXPLAIN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "trace_input.h"
#include "trace_model.h"

namespace explain {

// One piece of wording: its text, with "{}" where each shown slot goes, and its slots' letters.
struct Template {
  std::string_view text;
  std::string_view slots;
};

// Every template, numbered by its place in the list.
const std::vector<Template>& Templates();

// Whether a slot's letter stands for something shown in the text (a "{}"), or only names an
// object for the picture.
bool Shown(char slot);

// What a view says the trace leaves open of an object (a grid, a row or a block), in words that
// follow "assumed: the trace does not say ": a template with "{}" where the line the assumption
// holds from goes ("line 12"). The page carries these, so the picture and the page word it alike.
std::string_view AssumedWording(trace::ObjectKind kind, trace::Unsettled why);
// The same, filled in.
std::string AssumedWords(trace::ObjectKind kind, const trace::Assumption& assumption);

// An object (or an element) that a sentence names, as Render finds it in a code.
struct Reference {
  char slot = 'w';  // the slot's letter, as in the template
  trace::Index index = trace::kNone;
  trace::Index block = trace::kNone;  // for an element: the block named before it
  std::int32_t element = 0;
};

// Names by the index of what they name, all in one string: a long trace has hundreds of
// thousands of rows and blocks, and a std::string each would take 32 bytes before its text.
class NameTable {
 public:
  // Room for `names` names of `bytes` in all.
  void reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(names);
    text_.reserve(bytes);
  }
  void push_back(std::string_view name);
  [[nodiscard]] std::size_t size() const { return ends_.size(); }
  [[nodiscard]] std::string_view operator[](std::size_t at) const {
    const std::size_t from = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(text_).substr(from, ends_[at] - from);
  }

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;  // where each name ends in text_
};

class Explainer {
 public:
  // `input` must hold the lines `model` was read from.
  Explainer(const trace::TraceModel& model, const trace::TraceInput& input);

  // Line `n`'s sentence as a code, appended to `code`.
  void Code(trace::LineNumber n, std::string& code) const;
  // The sentence that `code` stands for, appended to `sentence`, and (when asked for) the objects
  // it names, in order. Throws std::invalid_argument for a code that fits no template.
  void Render(std::string_view code, std::string& sentence,
              std::vector<Reference>* references = nullptr) const;
  // Both at once, for one line.
  [[nodiscard]] std::string Sentence(trace::LineNumber n,
                                     std::vector<Reference>* references = nullptr) const;

  // What the named slots show: each grid's and each row's name, each block's address ("" while
  // the trace never shows it) and each grid's row array's address.
  [[nodiscard]] const NameTable& gridNames() const { return gridNames_; }
  [[nodiscard]] const NameTable& rowNames() const { return rowNames_; }
  [[nodiscard]] const NameTable& blockAddresses() const { return blocks_; }
  [[nodiscard]] const NameTable& rowArrayAddresses() const { return rowArrays_; }

 private:
  std::size_t Fill(const std::vector<std::string_view>& tokens, std::size_t at,
                   std::string& sentence, std::vector<Reference>* references,
                   trace::Index& lastBlock, int depth) const;

  const trace::TraceModel& model_;
  const trace::TraceInput& input_;
  // Render's scratch space, kept so that rendering every line of a long trace does not allocate
  // for each one. An Explainer is for one thread at a time.
  mutable std::vector<std::string_view> tokens_;
  NameTable gridNames_;
  NameTable rowNames_;
  NameTable rowAddresses_;
  NameTable blocks_;
  NameTable rowArrays_;
};

// Appends `text`, bytes from a trace or from a source file, as every view shows them: valid UTF-8
// (trace::ForDisplay: the Hangul words of the trace in UTF-8), with each control that a terminal
// would act on instead of showing (ESC, BEL, CR, any other C0 byte, DEL, and the C1 controls)
// written as an escape: "\x1b" for ESC, "\u009b" for U+009B. This is the one way a view makes
// bytes it did not write displayable.
void AppendShown(std::string& shown, std::string_view text);

// The driver's source lines behind a recorded run's trace lines, for putting before a sentence.
class SourceText {
 public:
  // `recording` may be null (a trace read on its own): then there is nothing to append.
  explicit SourceText(const trace::Recording* recording);
  // Appends, when the recording has the driver's line behind trace line `n`, the file's path as
  // given, a colon, the line's number (from 1) and the line's text, trimmed, in backquotes, then
  // ": ", as in "main.cpp:18 `arr[k][p] = cnt;`: ". A line past the file's end is named without
  // text.
  void Append(std::string& into, trace::LineNumber n) const;

 private:
  const trace::Recording* recording_;
  std::vector<std::vector<std::size_t>> lineStarts_;  // for each file, where each line starts
};

// Where long output goes, a piece at a time.
using Sink = std::function<void(std::string_view)>;

// The whole trace explained: for each line, its number, two spaces and the line as the program
// wrote it (shown as AppendShown does), then its sentence on a line of its own, indented by four
// spaces, after the driver's source line behind it when the run was recorded (SourceText).
void WriteExplanation(const trace::TraceModel& model, const trace::TraceInput& input,
                      const Sink& sink);

// Text gathered into large pieces for a sink: Flush hands on what is gathered.
class Buffered {
 public:
  explicit Buffered(const Sink& sink) : sink_(sink) {}
  Buffered(const Buffered&) = delete;
  Buffered& operator=(const Buffered&) = delete;
  ~Buffered() = default;
  std::string& text() { return text_; }
  // Hands the text on once there is enough of it.
  void Spill() {
    if (text_.size() >= kPiece) {
      Flush();
    }
  }
  void Flush() {
    if (!text_.empty()) {
      sink_(text_);
      text_.clear();
    }
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  const Sink& sink_;
  std::string text_;
};

}  // namespace explain

#endif  // TRACED_GRID_DIAGRAM_EXPLAIN_H
