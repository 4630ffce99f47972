// The id of one entry of a tagged collection: dense from 0 to the number of
// entries - 1 in tag-map order; -1 means no id.

#ifndef FRAMEWORK_COLLECTION_ITEM_ID_H_
#define FRAMEWORK_COLLECTION_ITEM_ID_H_

#include <ostream>

namespace plenthar {

// A plain int in a class of its own, with no range checks in its arithmetic: decrementing id 0
// gives -1, which is invalid, and incrementing that gives the valid id 0 again.
class CollectionItemId {
 public:
  constexpr CollectionItemId() : value_(-1) {}
  // Implicit, so that ids and plain integers mix in arithmetic and
  // comparisons.
  constexpr CollectionItemId(int value) : value_(value) {}  // NOLINT

  static constexpr CollectionItemId GetInvalid() { return CollectionItemId(); }

  constexpr int value() const { return value_; }
  // Tests the sign only. Every negative value counts as invalid, not just -1, while an id past the
  // last entry still passes, so Collection compares with EndId() before it indexes.
  constexpr bool IsValid() const { return value_ >= 0; }

  CollectionItemId& operator++() {
    ++value_;
    return *this;
  }
  CollectionItemId& operator--() {
    --value_;
    return *this;
  }
  CollectionItemId operator++(int) {
    CollectionItemId previous = *this;
    ++value_;
    return previous;
  }
  CollectionItemId operator--(int) {
    CollectionItemId previous = *this;
    --value_;
    return previous;
  }
  CollectionItemId& operator+=(CollectionItemId other) {
    value_ += other.value_;
    return *this;
  }
  CollectionItemId& operator-=(CollectionItemId other) {
    value_ -= other.value_;
    return *this;
  }

  // A friend taking both operands by value, so the implicit conversion from int applies on either
  // side: id + 1 and 1 + id both work.
  friend constexpr CollectionItemId operator+(CollectionItemId a,
                                              CollectionItemId b) {
    return CollectionItemId(a.value_ + b.value_);
  }
  // A difference is an id too: 5 - 2 gives 3, usable as a count, but 2 - 5 gives -3, for which
  // IsValid() is false.
  friend constexpr CollectionItemId operator-(CollectionItemId a,
                                              CollectionItemId b) {
    return CollectionItemId(a.value_ - b.value_);
  }
  friend constexpr CollectionItemId operator*(CollectionItemId a,
                                              CollectionItemId b) {
    return CollectionItemId(a.value_ * b.value_);
  }
  // Compares raw values, so ids -1 and -2 are both invalid yet unequal; IsValid() is the test that
  // covers both.
  friend constexpr bool operator==(CollectionItemId a, CollectionItemId b) {
    return a.value_ == b.value_;
  }
  friend constexpr bool operator!=(CollectionItemId a, CollectionItemId b) {
    return a.value_ != b.value_;
  }
  friend constexpr bool operator<(CollectionItemId a, CollectionItemId b) {
    return a.value_ < b.value_;
  }
  friend constexpr bool operator<=(CollectionItemId a, CollectionItemId b) {
    return a.value_ <= b.value_;
  }
  friend constexpr bool operator>(CollectionItemId a, CollectionItemId b) {
    return a.value_ > b.value_;
  }
  friend constexpr bool operator>=(CollectionItemId a, CollectionItemId b) {
    return a.value_ >= b.value_;
  }

  friend std::ostream& operator<<(std::ostream& os, CollectionItemId id) {
    return os << id.value_;
  }

 private:
  int value_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_COLLECTION_ITEM_ID_H_
