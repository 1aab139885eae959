/*
 * A hash set that only grows: names are appended to one text buffer, and an open-addressed table
 * with linear probing finds them again. insert makes room first, then uses Find to spot a
 * duplicate or a free slot, and records the name in the entries, the table and the filter.
 * contains asks the filter before it probes. Grow rebuilds table and filter from the entries, so
 * those and the text are the real content.
 */
#include "internal/util/name_set.h"

#include <functional>

namespace util {

namespace {

uint64_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

// Slots are picked by the low bits, so names that meet in one slot can still differ here and skip
// the text comparison.
uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

uint64_t FilterBits(uint64_t hash) {
  return (uint64_t{1} << ((hash >> 40) & 63)) | (uint64_t{1} << ((hash >> 46) & 63)) |
         (uint64_t{1} << ((hash >> 52) & 63));
}

size_t FilterWord(uint64_t hash, size_t words) { return (hash >> 8) & (words - 1); }

}  // namespace

NameSet::NameSet(std::initializer_list<std::string_view> names) {
  reserve(names.size());
  for (std::string_view name : names) insert(name);
}

// The probe stops only at a match or a free slot, so the table must be non-empty and never full.
size_t NameSet::Find(std::string_view name, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = Tag(hash);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0) return i;
    if (slot.tag == tag &&
        std::string_view(text_.data() + slot.name.offset, slot.name.size) == name) {
      return i;
    }
  }
}

bool NameSet::contains(std::string_view name) const {
  // A set that never grew has no filter or slots, and the masks below would underflow.
  if (entries_.empty()) return false;
  const uint64_t hash = Hash(name);
  const uint64_t bits = FilterBits(hash);
  // A missing bit proves the name was never added; all three set may be chance, so Find decides.
  if ((filter_[FilterWord(hash, filter_.size())] & bits) != bits) return false;
  return slots_[Find(name, hash)].entry != 0;
}

bool NameSet::insert(std::string_view name) {
  // Growing comes before Find because it moves every slot. With 16 slots the ninth name gives 18 >
  // 16 and doubles the table to 32.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 16 : slots_.size() * 2);
  const uint64_t hash = Hash(name);
  const size_t i = Find(name, hash);
  if (slots_[i].entry != 0) return false;
  const Entry entry{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(name.size())};
  entries_.push_back(entry);
  text_.append(name);
  slots_[i] = Slot{Tag(hash), static_cast<uint32_t>(entries_.size()), entry};
  filter_[FilterWord(hash, filter_.size())] |= FilterBits(hash);
  return true;
}

void NameSet::reserve(size_t count) {
  size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  if (slots > slots_.size()) Grow(slots);
  entries_.reserve(count);
}

void NameSet::Grow(size_t slots) {
  slots_.assign(slots, Slot{0, 0, Entry{0, 0}});
  // A word per eight slots: at least sixteen bits per name.
  filter_.assign(slots / 8, 0);
  const size_t mask = slots - 1;
  for (size_t e = 0; e < entries_.size(); ++e) {
    const uint64_t hash = Hash(at(e));
    size_t i = hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = Slot{Tag(hash), static_cast<uint32_t>(e + 1), entries_[e]};
    filter_[FilterWord(hash, filter_.size())] |= FilterBits(hash);
  }
}

bool operator==(const NameSet& a, const NameSet& b) {
  // Neither set holds duplicates, so with equal sizes one direction of inclusion is enough.
  if (a.size() != b.size()) return false;
  for (std::string_view name : a) {
    if (!b.contains(name)) return false;
  }
  return true;
}

}  // namespace util
