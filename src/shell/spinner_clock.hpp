#pragma once

#include <cmath>
#include <cstdint>

namespace vorlint::shell {

// Where a spinner that turns once every `turn_seconds` stands, and when it next
// moves. With `steps` positions per turn it stands still between them and
// jumps from one to the next; with 0 it turns smoothly and moves every frame.
struct SpinnerClock {
  double turn_seconds = 0.7;
  int steps = 0;

  // The angle shown `elapsed_us` after the spinner appeared, in turns (0..1).
  double turned(std::int64_t elapsed_us) const {
    if (turn_seconds <= 0 || elapsed_us < 0) return 0;
    const double turns = static_cast<double>(elapsed_us) / 1e6 / turn_seconds;
    const double within = turns - std::floor(turns);
    if (steps <= 0) return within;
    return std::floor(within * steps + 1e-9) / steps;
  }

  // Milliseconds from `elapsed_us` until the angle changes: the next step's
  // start and one more (so that it has begun when the timer fires), or a
  // frame of `frame_ms` when turning smoothly.
  unsigned next_change_ms(std::int64_t elapsed_us, unsigned frame_ms) const {
    if (steps <= 0 || turn_seconds <= 0) return frame_ms;
    const double step_us = turn_seconds * 1e6 / steps;
    const double into = std::fmod(static_cast<double>(elapsed_us < 0 ? 0 : elapsed_us), step_us);
    return static_cast<unsigned>(std::ceil((step_us - into) / 1000.0)) + 1;
  }
};

}  // namespace vorlint::shell
