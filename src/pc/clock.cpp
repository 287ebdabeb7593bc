// The one clock of the virtual PC, its pacing against real time and the
// events that spend() handles on the way.
#include "pc/clock.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <functional>

#include "pc/bios_internal.h"
#include "pc/clock_internal.h"
#include "pc/uart.h"

namespace pc {
namespace detail {

constinit ClockCore g_clock{};

namespace {

// A live run looks at real time this often (in clock time). Small, so that
// the host is serviced often enough even when the program spends clock time
// slowly; the look itself is one clock_gettime.
constexpr ticks_t kPaceStepTicks = kTicksPerSecond / 20000;  // 50 µs
// How far the clock may run ahead of real time (or of the audio).
constexpr ticks_t kMaxAheadTicks = kTicksPerSecond / 250;  // 4 ms
// How far it may fall behind before the debt is forgiven: a program that
// was held up does not burst through seconds of clock time to catch up.
constexpr ticks_t kMaxDebtTicks = kTicksPerSecond / 10;  // 100 ms
// A headless run ends this long after its input is used up.
constexpr ticks_t kInputEndGraceTicks = 5 * kTicksPerSecond;

struct ClockState {
  bool paced = false;
  ticks_t until = -1;
  double service_interval_ms = 5;
  ticks_t service_interval_ticks = kTicksPerSecond / 200;
  int64_t service_interval_ns = 5000000;

  ticks_t next_service = 0;  // fast runs: clock time of the next host service
  ticks_t next_pace = 0;     // paced runs: clock time of the next look at real time
  int64_t real_ref_ns = 0;   // paced runs: real time that corresponds to clock_ref
  ticks_t clock_ref = 0;
  int64_t last_service_ns = 0;
  bool in_service = false;

  ticks_t audio_end = INT64_MAX;

  unsigned bus_mhz = 33;
  uint64_t loop_remainder = 0;  // delay_loop keeps fractions of a tick

  bool wall_start_set = false;
  int64_t wall_start = 0;
  int64_t wall_offset = 0;
};
constinit ClockState s{};

std::function<void()>& service_hook() {
  static std::function<void()> hook;
  return hook;
}
std::function<ticks_t()>& pacing_limit() {
  static std::function<ticks_t()> limit;
  return limit;
}

int64_t real_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

ticks_t ns_to_ticks(int64_t ns) {
  return static_cast<ticks_t>(static_cast<__int128>(ns) * kTicksPerSecond / 1000000000);
}
int64_t ticks_to_ns(ticks_t t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * 1000000000 / kTicksPerSecond);
}

void sleep_until_ns(int64_t deadline) {
  timespec ts;
  ts.tv_sec = deadline / 1000000000;
  ts.tv_nsec = deadline % 1000000000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

void run_service_hook() {
  auto& hook = service_hook();
  if (!hook || s.in_service) return;
  struct Guard {
    Guard() { s.in_service = true; }
    ~Guard() { s.in_service = false; }
  } guard;
  hook();
}

void service_if_due(int64_t real) {
  if (real - s.last_service_ns >= s.service_interval_ns) {
    s.last_service_ns = real;
    run_service_hook();
  }
}

// The end-of-input rule of headless runs.
ticks_t input_end_time() {
  if (s.audio_end == INT64_MAX) return INT64_MAX;
  const ticks_t keys_end = key_script_end_time();
  if (keys_end == INT64_MAX) return INT64_MAX;
  const ticks_t audio_end = std::max<ticks_t>(s.audio_end, 0);
  return std::max(keys_end, audio_end) + kInputEndGraceTicks;
}

// A live run: hold the clock within a few milliseconds of real time and of
// the audio that has arrived, sleeping off any lead.
void pace() {
  ClockCore& c = g_clock;
  int64_t real = real_ns();
  service_if_due(real);
  for (;;) {
    ticks_t real_clock = s.clock_ref + ns_to_ticks(real - s.real_ref_ns);
    if (real_clock - c.now > kMaxDebtTicks) {
      // Forgive the debt beyond the bound by moving the reference.
      s.real_ref_ns += ticks_to_ns(real_clock - c.now - kMaxDebtTicks);
      real_clock = c.now + kMaxDebtTicks;
    }
    ticks_t allowed = real_clock;
    bool held_by_audio = false;
    if (auto& limit = pacing_limit()) {
      const ticks_t audio = limit();
      if (audio < allowed) {
        allowed = audio;
        held_by_audio = true;
      }
    }
    const ticks_t ahead = c.now - allowed;
    if (ahead <= kMaxAheadTicks) return;
    // Real time: sleep the whole lead off at once. Audio: it arrives in
    // chunks, so look again soon. Never longer than one service interval.
    int64_t nap = held_by_audio ? 1000000 : ticks_to_ns(ahead);
    // Wake for the host's next service.
    const int64_t to_service = s.last_service_ns + s.service_interval_ns - real;
    nap = std::min(nap, std::max<int64_t>(to_service, 100000));
    sleep_until_ns(real + nap);
    real = real_ns();
    service_if_due(real);
  }
}

ticks_t next_event_time() {
  ticks_t ev = s.paced ? s.next_pace : s.next_service;
  if (s.until >= 0) ev = std::min(ev, s.until);
  ev = std::min(ev, input_end_time());
  ev = std::min(ev, keyboard_next_event());
  ev = std::min(ev, uart_next_event());
  return ev;
}

void run_due_events() {
  ClockCore& c = g_clock;
  if (s.until >= 0 && c.now >= s.until) end_run(RunEnd::until);
  uart_advance(c.now);
  keyboard_advance(c.now);
  if (s.paced) {
    if (c.now >= s.next_pace) {
      pace();
      s.next_pace = c.now + kPaceStepTicks;
    }
  } else if (c.now >= s.next_service) {
    s.next_service = c.now + s.service_interval_ticks;
    run_service_hook();
  }
  if (c.now >= input_end_time()) end_run(RunEnd::input_end);
}

void restart_pacing() {
  s.real_ref_ns = real_ns();
  s.clock_ref = g_clock.now;
  s.last_service_ns = s.real_ref_ns;
  s.next_pace = g_clock.now;
  s.next_service = g_clock.now + s.service_interval_ticks;
}

}  // namespace

void clock_advance_slow(ticks_t target) {
  ClockCore& c = g_clock;
  for (;;) {
    const ticks_t before = c.now;
    if (deliver_pending_interrupt()) {
      // The interrupted work resumes after the handler, as on the CPU.
      target += c.now - before;
      continue;
    }
    const ticks_t ev = next_event_time();
    if (ev > target) {
      c.now = target;
      c.next_event = ev;
      return;
    }
    // The event falls inside the work: the rest of the work follows it.
    if (ev > c.now) c.now = ev;
    const ticks_t rest = target - c.now;
    run_due_events();
    target = c.now + rest;
  }
}

void clock_reset() {
  g_clock = ClockCore{};
  service_hook() = nullptr;
  pacing_limit() = nullptr;
  s = ClockState{};
  restart_pacing();
  reschedule();
}

}  // namespace detail

using detail::g_clock;
using detail::s;

void halt(int code) { throw Halt{code}; }
void end_run(RunEnd why) { throw Halt{0, why}; }

ticks_t now() { return g_clock.now; }
double now_seconds() { return ticks_to_seconds(g_clock.now); }

void spend(ticks_t ticks) {
  if (ticks < 0) ticks = 0;
  if (ticks > INT64_MAX - g_clock.now) ticks = INT64_MAX - g_clock.now;  // "forever" saturates
  detail::spend_inline(ticks);
}

void delay(unsigned ms) {
  spend(static_cast<ticks_t>((static_cast<int64_t>(ms) * kTicksPerSecond + 500) / 1000));
}

void set_bus_speed_mhz(unsigned mhz) {
  s.bus_mhz = mhz == 0 ? 1 : mhz;
  s.loop_remainder = 0;
}

void delay_loop(unsigned passes) {
  // 10 CPU cycles per pass; the remainder keeps long runs of short loops exact.
  const uint64_t per_second = static_cast<uint64_t>(s.bus_mhz) * 1000000;
  const uint64_t scaled =
      static_cast<uint64_t>(passes) * 10 * static_cast<uint64_t>(kTicksPerSecond) + s.loop_remainder;
  s.loop_remainder = scaled % per_second;
  spend(static_cast<ticks_t>(scaled / per_second));
}

void configure_clock(const ClockSettings& settings) {
  s.paced = settings.paced;
  s.until = settings.until;
  s.service_interval_ms = settings.service_interval_ms > 0 ? settings.service_interval_ms : 5;
  s.service_interval_ticks =
      std::max<ticks_t>(1, seconds_to_ticks(s.service_interval_ms / 1000.0));
  s.service_interval_ns = static_cast<int64_t>(s.service_interval_ms * 1e6);
  detail::restart_pacing();
  detail::reschedule();
}

void set_service_hook(std::function<void()> hook) { detail::service_hook() = std::move(hook); }

void set_pacing_limit(std::function<ticks_t()> limit) {
  detail::pacing_limit() = std::move(limit);
  detail::reschedule();
}

void set_input_end(ticks_t audio_end_time) {
  s.audio_end = audio_end_time;
  detail::reschedule();
}

// The wall clock: local time at power-on (or as a test fixed it), plus the
// clock time spent, plus what the program set through DOS.
int64_t wall_time_seconds() {
  if (!s.wall_start_set) {
    const time_t t = time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    s.wall_start = static_cast<int64_t>(t) + local.tm_gmtoff;
    s.wall_start_set = true;
  }
  return s.wall_start + g_clock.now / kTicksPerSecond + s.wall_offset;
}
void set_wall_clock_start(int64_t seconds) {
  s.wall_start = seconds;
  s.wall_start_set = true;
}
void set_wall_clock_offset(int64_t seconds) { s.wall_offset = seconds; }
int64_t wall_clock_offset() { return s.wall_offset; }

}  // namespace pc
