#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// A set of names made for many look-ups. The names share one buffer and the
// table holds only a piece of each name's hash and its index, so a name that
// is not there costs about one cache miss, where a node-based set walks a
// chain of nodes; a scan asks once per recipe.
class NameSet {
 public:
  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    std::string_view operator*() const { return set_->at(index_); }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    friend class NameSet;
    const_iterator(const NameSet* set, size_t index) : set_(set), index_(index) {}
    const NameSet* set_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;

  NameSet() = default;
  NameSet(std::initializer_list<std::string_view> names);

  // Adds `name`; false when it was there already.
  bool insert(std::string_view name);
  bool contains(std::string_view name) const;
  void reserve(size_t count);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The names in the order they were added.
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, entries_.size()}; }

  // The same names, in any order.
  friend bool operator==(const NameSet& a, const NameSet& b);

 private:
  struct Entry {
    uint32_t offset;
    uint32_t size;
  };
  // A look-up that finds its tag goes straight to the name's bytes.
  struct Slot {
    uint32_t tag;    // high half of the name's hash
    uint32_t entry;  // index into entries_ plus one; 0: free
    Entry name;
  };

  std::string_view at(size_t index) const {
    return {text_.data() + entries_[index].offset, entries_[index].size};
  }
  // The slot holding `name`, or the free slot where it would go.
  size_t Find(std::string_view name, uint64_t hash) const;
  void Grow(size_t slots);

  std::string text_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two long, at most half full
  // A filter of three bits per name in one word: most names asked for are
  // not there, and this small table answers for nearly all of them without
  // touching the slots.
  std::vector<uint64_t> filter_;  // a power of two long
};

}  // namespace util
