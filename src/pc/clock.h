// The one clock of the virtual PC.
//
// Time is counted in ticks of the PC's 14.318 MHz crystal. It moves only when
// the program spends it (port accesses, delay loops, delay(), key polls);
// drawing and arithmetic are free. Every device computes its state lazily
// from now(), so nothing runs in the background.
#pragma once
#include <cstdint>
#include <functional>

namespace pc {

using ticks_t = int64_t;

inline constexpr ticks_t kTicksPerSecond = 14318184;
// The interval timer is fed with the crystal divided by 12: 1 193 182 Hz.
inline constexpr ticks_t kTicksPerPitClock = 12;
inline constexpr int64_t kPitHz = 1193182;
// One ISA bus cycle, charged for every port access.
inline constexpr ticks_t kPortAccessTicks = kTicksPerSecond / 1000000;  // ~1 µs

inline constexpr ticks_t seconds_to_ticks(double s) {
  return static_cast<ticks_t>(s * static_cast<double>(kTicksPerSecond) + (s >= 0 ? 0.5 : -0.5));
}
inline constexpr double ticks_to_seconds(ticks_t t) {
  return static_cast<double>(t) / static_cast<double>(kTicksPerSecond);
}

// Thrown to end the run: the program called exit(code), a run-time error
// report ended it, --until was reached, or a headless run ran out of keys
// and audio. The app's main catches it, writes the screenshot and returns code.
// Why a run ended when the program did not end it itself.
enum class RunEnd : uint8_t {
  none,          // the program halted (pc::halt)
  until,         // the clock reached --until
  input_end,     // keys and audio used up, and the grace after them passed
  keys_used_up,  // a blocking key read found no scripted key left
};
struct Halt {
  int code = 0;
  RunEnd run_end = RunEnd::none;
};
[[noreturn]] void halt(int code);
// Ends a headless run (Halt{0} with the reason).
[[noreturn]] void end_run(RunEnd why);

// Current clock time in ticks since power-on.
ticks_t now();
double now_seconds();

// Moves the clock forward. Delivers interrupts that fall due on the way
// (at their own clock time), paces a live run against real time, services
// the host every few milliseconds of real time, and ends the run (Halt) at
// the end time. Safe to call from inside an interrupt handler.
void spend(ticks_t ticks);

// The calibrated wait: costs its milliseconds.
void delay(unsigned ms);

// One pass of a printer-port settling loop costs 10 CPU cycles at bus_speed MHz.
void set_bus_speed_mhz(unsigned mhz);
void delay_loop(unsigned passes);

// Host side.
struct ClockSettings {
  bool paced = false;               // live: never run ahead of real time
  ticks_t until = -1;               // --until, -1 = none
  double service_interval_ms = 5;   // how often the host hook runs (real time)
};
void configure_clock(const ClockSettings& settings);
// Called from spend() every service_interval_ms of real time (and in fast
// runs every so many ticks of clock time): the host pumps its window,
// keyboard and audio devices here.
void set_service_hook(std::function<void()> hook);
// In a paced run the clock may also be held back by the audio that has
// arrived: the hook returns the latest clock time the audio allows
// (or INT64_MAX for no limit).
void set_pacing_limit(std::function<ticks_t()> limit);
// A headless run without --until ends this long after both the key script
// and the audio input are used up (DESIGN: five seconds of clock time).
void set_input_end(ticks_t audio_end_time);  // INT64_MAX while unknown/live, -1 no audio

}  // namespace pc

namespace pc {
// The virtual PC's wall clock (battery-backed clock and DOS date/time):
// the host's local time when the machine started, plus the clock time spent,
// plus the offset the program set through DOS. Tests may fix the start.
int64_t wall_time_seconds();                 // seconds since 1970, local time
void set_wall_clock_start(int64_t seconds);  // default: host local time at start
void set_wall_clock_offset(int64_t seconds);
int64_t wall_clock_offset();
}  // namespace pc
