/*
 * Tests SpinnerClock with a 0.7 s turn. With 12 steps, the angle holds between positions 58.33 ms
 * apart and wraps each turn, and the wake-up delay lands on the next position. With no steps, it
 * turns smoothly and wakes every frame.
 */
#include "shell/spinner_clock.hpp"

#include <gtest/gtest.h>

namespace vorlint::shell {
namespace {

TEST(SpinnerClock, StepsStandStillBetweenTheirPositionsAndKeepTheTurn) {
  const SpinnerClock clock{0.7, 12};  // 30 degrees every 58.3 ms
  struct Case {
    std::int64_t us;
    double turned;
  };
  // The first step begins at 58 333 us, between 58 000 and 58 400. 7 058 400 us is ten whole turns
  // past 58 400, so it shows the same position.
  for (const Case& c : {Case{0, 0.0}, Case{58'000, 0.0}, Case{58'400, 1.0 / 12}, Case{349'000, 5.0 / 12},
                        Case{350'000, 6.0 / 12}, Case{699'000, 11.0 / 12}, Case{700'000, 0.0},
                        Case{7'000'000 + 58'400, 1.0 / 12}}) {
    EXPECT_NEAR(clock.turned(c.us), c.turned, 1e-9) << c.us;
  }
}

TEST(SpinnerClock, TheTimerWakesJustAfterTheNextStepBegins) {
  const SpinnerClock clock{0.7, 12};
  // From any moment, waking after the delay shows the following position.
  for (std::int64_t us : {0LL, 1'000LL, 58'000LL, 58'334LL, 400'000LL, 699'999LL, 12'345'678LL}) {
    const unsigned ms = clock.next_change_ms(us, 33);
    // One step is 58.33 ms, so the delay is at most ceil(58.33) + 1 = 60.
    EXPECT_LE(ms, 60u) << us;
    const double now = clock.turned(us);
    const double then = clock.turned(us + ms * 1000LL);
    // Adding 1 before fmod keeps the difference positive when 11/12 wraps to 0.
    EXPECT_NEAR(std::fmod(then - now + 1.0, 1.0), 1.0 / 12, 1e-9) << us;
  }
}

TEST(SpinnerClock, WithoutStepsItTurnsEveryFrame) {
  const SpinnerClock clock{0.7, 0};
  EXPECT_NEAR(clock.turned(175'000), 0.25, 1e-9);
  // 875 000 us is one and a quarter turns; the whole turn drops away.
  EXPECT_NEAR(clock.turned(875'000), 0.25, 1e-9);
  EXPECT_EQ(clock.next_change_ms(175'000, 33), 33u);
  const SpinnerClock standing{0, 12};  // no turn time: it stands
  EXPECT_EQ(standing.turned(1'000), 0.0);
}

}  // namespace
}  // namespace vorlint::shell
