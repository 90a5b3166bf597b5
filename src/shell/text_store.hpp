#pragma once
// Texts held between two sides of the app for one hand-over each: put under
// an id by one side, taken once by the other. Bounded: the oldest texts go
// when a new one needs the room, so texts nobody came for cannot pile up.
// Thread-safe.
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorlint::shell {

class TextStore {
 public:
  explicit TextStore(std::size_t capacity_bytes);

  // Keeps `text` under `id`. False when the id is not a plain one (letters,
  // digits and '-', at most 64), is already held, or the text alone is larger
  // than the capacity.
  bool put(std::string id, std::string text);
  // The text under `id`, once.
  std::optional<std::string> take(std::string_view id);

  static bool is_plain_id(std::string_view id);

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::size_t bytes_ = 0;
  std::map<std::string, std::string, std::less<>> texts_;
  std::deque<std::string> order_;  // the ids held, oldest first
};

}  // namespace vorlint::shell
