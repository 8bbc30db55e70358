// An ordered list of object handles with O(1) amortised append and removal, for the scene
// graph's root list and child lists.
//
// Each element remembers its own slot (the SlotOf functor gives a reference to an index
// stored in the element), so removal needs no search. A removed entry leaves an empty handle
// behind (a tombstone) unless it is the first or the last live one: the first moves the start
// forward, the last shrinks the vector. The tombstones are squeezed out in one pass (slots
// renumbered, order kept) when they outnumber the live entries, and before a read by position
// (at, IndexOf) that finds tombstones, so a read by position is O(1) unless a removal from the
// middle came before it; items() hands out the packed vector itself. Removing the oldest or the newest entry over and
// over never squeezes more than the amortised bound.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace lt {

template <class H, class SlotOf>
class OrderedSlots {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t size() const { return items_.size() - head_ - holes_; }
  bool empty() const { return size() == 0; }

  void push_back(H h) {
    SlotOf{}(h) = items_.size();
    items_.push_back(std::move(h));
  }

  // Before every other entry; reuses a free slot at the start when there is one.
  void push_front(H h) {
    if (head_ == 0) {
      Squeeze(1);
    }
    --head_;
    SlotOf{}(h) = head_;
    items_[head_] = std::move(h);
  }

  // Takes `raw`'s entry out and hands its handle back (the caller decides when it may be the
  // last reference). An element that is not in the list gives an empty handle.
  template <class T>
  H remove(T* raw) {
    size_t& slot = SlotOf{}(raw);
    if (slot == kNone || slot < head_ || slot >= items_.size() || !(items_[slot] == raw)) return H();
    size_t s = slot;
    slot = kNone;
    H out = std::move(items_[s]);
    items_[s] = H();
    if (s == head_) {
      ++head_;
      while (head_ < items_.size() && IsHole(head_)) {
        ++head_;
        --holes_;
      }
    } else if (s + 1 == items_.size()) {
      items_.pop_back();
      while (items_.size() > head_ && IsHole(items_.size() - 1)) {
        items_.pop_back();
        --holes_;
      }
    } else {
      ++holes_;
    }
    if (head_ == items_.size()) {
      items_.clear();
      head_ = holes_ = 0;
    } else if (head_ + holes_ > 16 && head_ + holes_ > size()) {
      Squeeze(0);
    }
    return out;
  }

  // Position of an entry among the live ones, or kNone.
  template <class T>
  size_t IndexOf(const T* raw) {
    size_t slot = SlotOf{}(raw);
    if (slot == kNone || slot < head_ || slot >= items_.size() || !(items_[slot] == raw)) return kNone;
    if (holes_ == 0) return slot - head_;
    Squeeze(0);
    return SlotOf{}(raw);
  }

  H& at(size_t i) {
    if (holes_ > 0) Squeeze(0);
    return items_[head_ + i];
  }

  // The live entries in order (no tombstones): valid until the next change.
  const std::vector<H>& items() {
    Squeeze(0);
    return items_;
  }

  void clear() {
    for (size_t i = head_; i < items_.size(); ++i)
      if (!IsHole(i)) SlotOf{}(items_[i]) = kNone;
    items_.clear();
    head_ = holes_ = 0;
  }

 private:
  bool IsHole(size_t i) const { return items_[i].raw() == nullptr; }

  // Packs the live entries to the front (leaving `room` free slots before them) and renumbers.
  void Squeeze(size_t room) {
    if (head_ == room && holes_ == 0) return;
    std::vector<H> packed;
    packed.reserve(size() + room);
    packed.resize(room);
    for (size_t i = head_; i < items_.size(); ++i) {
      if (IsHole(i)) continue;
      SlotOf{}(items_[i]) = packed.size();
      packed.push_back(std::move(items_[i]));
    }
    items_ = std::move(packed);
    head_ = room;
    holes_ = 0;
  }

  std::vector<H> items_;
  size_t head_ = 0;   // slots before it are free
  size_t holes_ = 0;  // tombstones between head_ and the end
};

}  // namespace lt
