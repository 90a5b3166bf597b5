/*
 * Holds texts under plain ids for a single hand-over each, within a byte budget. texts_ maps each
 * id to its text, order_ keeps the same ids in arrival order, and bytes_ is the total size of the
 * held texts. put evicts from the front of order_ to make room. take removes a text from all
 * three.
 */
#include "shell/text_store.hpp"

#include <algorithm>
#include <deque>

namespace vorlint::shell {

TextStore::TextStore(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

bool TextStore::is_plain_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool TextStore::put(std::string id, std::string text) {
  // These checks run before locking. Because a text larger than the capacity is refused here, the
  // loop below can always make room: with order_ empty, bytes_ is 0.
  if (!is_plain_id(id) || text.size() > capacity_) return false;
  std::lock_guard lock(mutex_);
  if (texts_.contains(id)) return false;
  // Eviction goes oldest first. With capacity 10 and "one" and "three" held at 4 bytes each,
  // adding 4 more gives 12 > 10, so "one" goes and 8 bytes remain.
  while (bytes_ + text.size() > capacity_ && !order_.empty()) {
    const auto old = texts_.find(order_.front());
    bytes_ -= old->second.size();
    texts_.erase(old);
    order_.pop_front();
  }
  bytes_ += text.size();
  order_.push_back(id);
  texts_.emplace(std::move(id), std::move(text));
  return true;
}

std::optional<std::string> TextStore::take(std::string_view id) {
  std::lock_guard lock(mutex_);
  const auto it = texts_.find(id);
  if (it == texts_.end()) return std::nullopt;
  std::string text = std::move(it->second);
  bytes_ -= text.size();
  texts_.erase(it);
  // The id is removed from order_ as well, so the eviction loop never looks up an id that has
  // already been taken.
  std::erase(order_, id);
  return text;
}

}  // namespace vorlint::shell
