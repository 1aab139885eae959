#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Shell patterns, as the PATTERN of "${NAME#PATTERN}" and its kin, matched
// against the characters of a text.
namespace recipe {

// A text taken apart into characters: UTF-8 sequences, a byte outside valid
// UTF-8 counting as one character.
class Characters {
 public:
  explicit Characters(std::string_view text);

  size_t size() const { return values_.size(); }
  // Byte offset of character `i`; `size()` gives the length of the text.
  size_t Offset(size_t i) const { return offsets_[i]; }
  // Its code point; a byte outside valid UTF-8 is 0x110000 plus the byte,
  // equal to no code point.
  uint32_t Value(size_t i) const { return values_[i]; }

 private:
  std::vector<uint32_t> offsets_;
  std::vector<uint32_t> values_;
};

// "*" any text (the empty one too), "?" any one character, "[...]" one
// character of a set, "\c" the character c itself, any other character
// itself. In a set: ranges "a-z" by code point (a reversed range matches
// nothing), negation by a leading "!" or "^", a "]" first and a "-" first or
// last stand for themselves, and "\" escapes.
class ShellPattern {
 public:
  // The pattern as written; nullopt for one the reader leaves alone: an
  // unclosed "[", or a set holding a class ("[:alpha:]", "[=a=]", "[.a.]").
  static std::optional<ShellPattern> Parse(std::string_view text);

  // What the matches starting at each character are wanted for.
  enum class Want {
    kLongest,   // the end of the longest
    kShortest,  // the end of the shortest
    kWhole,     // one that runs to the end of the text
  };
  // For each start 0..size() of `text`, the end (in characters) of the match
  // wanted, or -1 when none starts there.
  std::vector<int32_t> Ends(const Characters& text, Want want) const;

  // The pattern's parts ("*", "?", a set or a character): Ends takes time
  // in proportion to them times the characters plus one.
  size_t size() const { return elements_.size(); }

 private:
  struct Element {
    enum Kind : uint8_t { kStar, kAny, kChar, kSet } kind;
    uint32_t value;  // kChar: the character; kSet: its index in sets_
  };
  struct Set {
    bool negated = false;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // a single character is [c, c]
  };

  bool Matches(const Element& e, uint32_t c) const;

  std::vector<Element> elements_;  // no two stars in a row
  std::vector<Set> sets_;
  size_t single_ = 0;  // elements that take one character each
};

}  // namespace recipe
