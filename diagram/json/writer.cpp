/*
 * Writes JSON as a stream of pieces, working out commas and spacing itself so that callers give
 * only keys, values and brackets. Values pass through BeforeValue, which leaves the separator to
 * BeforeItem unless a key has just been written. hasItems_ keeps one flag per open bracket, so
 * each Open needs its Close.
 */
#include "writer.h"

namespace json {

void Output::Write(std::string_view piece) {
  text_ += piece;
  // Tested after the append, so a drained piece can exceed kChunk; without drain_ the text gathers
  // until Finish.
  if (drain_ && text_.size() >= kChunk) {
    drain_(text_);
    text_.clear();
  }
}

std::string Output::Finish() {
  // With a drain, the remainder goes there, even if empty, and the returned string is empty.
  if (drain_) {
    drain_(text_);
    text_.clear();
  }
  return std::move(text_);
}

void Writer::Key(std::string_view name) {
  BeforeItem();
  Quote(name);
  out_.Write(":");
  out_.Write(spacing_.afterColon);
  afterKey_ = true;
}

void Writer::String(std::string_view text) {
  BeforeValue();
  Quote(text);
}

void Writer::Quote(std::string_view text) {
  escaped_.assign(1, '"');
  AppendEscaped(escaped_, text);
  escaped_ += '"';
  out_.Write(escaped_);
}

void Writer::Bool(bool value) {
  BeforeValue();
  out_.Write(value ? "true" : "false");
}

void Writer::Null() {
  BeforeValue();
  out_.Write("null");
}

void Writer::BeginString() {
  BeforeValue();
  out_.Write("\"");
}

void Writer::StringPiece(std::string_view text) {
  escaped_.clear();
  AppendEscaped(escaped_, text);
  out_.Write(escaped_);
}

void Writer::EndString() { out_.Write("\""); }

void Writer::Open(char bracket) {
  BeforeValue();
  out_.Write(std::string_view(&bracket, 1));
  hasItems_.push_back(false);
}

void Writer::Close(char bracket) {
  // A pending break goes before the bracket without a comma, even after the last item.
  out_.Write(break_);
  break_ = {};
  out_.Write(std::string_view(&bracket, 1));
  hasItems_.pop_back();
}

void Writer::BeforeItem() {
  const bool comma = !hasItems_.empty() && hasItems_.back();
  if (comma) {
    out_.Write(",");
  }
  // A pending break replaces the space after a comma; a first item gets the break alone.
  out_.Write(break_.empty() && comma ? spacing_.afterComma : break_);
  break_ = {};
  if (!hasItems_.empty()) {
    hasItems_.back() = true;
  }
}

void Writer::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  BeforeItem();
}

void AppendEscaped(std::string& into, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != '<') {
      continue;
    }
    into.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        into += "\\\"";
        break;
      case '\\':
        into += "\\\\";
        break;
      case '\n':
        into += "\\n";
        break;
      case '\t':
        into += "\\t";
        break;
      default: {
        constexpr std::string_view kDigits = "0123456789abcdef";
        into += "\\u00";
        into += kDigits[c >> 4U];
        into += kDigits[c & 0xFU];
      }
    }
  }
  into.append(text, run, text.size() - run);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  AppendEscaped(quoted, text);
  return quoted + "\"";
}

}  // namespace json
