// BIOS services of the virtual PC: the tick count, the keyboard buffer and
// INT 16h, the interrupt vectors and the CPU's interrupt flag. (The video
// calls live with the screens.)
#include "pc/bios.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "pc/bios_internal.h"
#include "pc/clock_internal.h"
#include "pc/keys.h"
#include "pc/pic.h"
#include "pc/pit.h"

namespace pc {
namespace detail {
namespace {

// The BIOS buffer holds 15 keys (16 slots, one always free).
constexpr int kBufferSlots = 16;
constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kModifierBits = 0x0F;

struct BufferedKey {
  KeyPair key;
  bool scripted = false;
  uint8_t flags = 0;  // a scripted key's shift flags
};

struct Keyboard {
  BufferedKey buffer[kBufferSlots] = {};
  int head = 0;
  int tail = 0;
  uint8_t flags = kNumLock;  // as the host (or a test) set them
  bool held = false;         // a scripted key read last: its flags are shown
  uint8_t held_flags = 0;
  bool script_mode = false;
  bool end_run_when_done = true;
  size_t script_next = 0;
  ticks_t script_done_at = 0;
};
constinit Keyboard kb{};
constinit std::vector<ScriptedKey> g_script{};

struct Cpu {
  bool interrupt_flag = true;
  InterruptHandler vectors[256] = {};
};
constinit Cpu cpu{};

bool buffer_empty() { return kb.head == kb.tail; }
bool buffer_full() { return (kb.tail + 1) % kBufferSlots == kb.head; }

void buffer_put(const BufferedKey& k) {
  kb.buffer[kb.tail] = k;
  kb.tail = (kb.tail + 1) % kBufferSlots;
}

BufferedKey buffer_take() {
  const BufferedKey k = kb.buffer[kb.head];
  kb.head = (kb.head + 1) % kBufferSlots;
  if (k.scripted) {
    // The key is down while the program looks at it: a program that reads
    // Shift+Left and then asks for the shift flags sees Shift.
    kb.held = true;
    kb.held_flags = static_cast<uint8_t>((kb.flags & ~kModifierBits) | k.flags);
  } else {
    kb.held = false;
  }
  reschedule();  // a scripted key may have waited for the slot
  return k;
}

// Blocks until the buffer has a key: live, in 1 ms steps (a paced clock
// sleeps in them); with a script, by jumping to the next scripted key;
// with the script used up the run ends, as if the user had walked away.
void wait_for_key() {
  if (!kb.script_mode) {
    spend(kTicksPerSecond / 1000);
    return;
  }
  if (kb.script_next >= g_script.size()) {
    if (kb.end_run_when_done) end_run(RunEnd::keys_used_up);
    spend(kTicksPerSecond / 1000);
    return;
  }
  const ticks_t due = g_script[kb.script_next].time;
  spend(std::max<ticks_t>(due - g_clock.now, kKeyPollTicks));
}

}  // namespace

void bios_reset() {
  kb = Keyboard{};
  g_script.clear();
  cpu = Cpu{};
}

bool keyboard_buffer_empty() { return buffer_empty(); }
void set_interrupt_flag() { cpu.interrupt_flag = true; }

ticks_t keyboard_next_event() {
  if (!kb.script_mode || kb.script_next >= g_script.size() || buffer_full()) return INT64_MAX;
  return g_script[kb.script_next].time;
}

void keyboard_advance(ticks_t t) {
  if (!kb.script_mode) return;
  while (kb.script_next < g_script.size() && g_script[kb.script_next].time <= t && !buffer_full()) {
    const ScriptedKey& s = g_script[kb.script_next++];
    buffer_put(BufferedKey{s.key, true, s.shift_flags});
    if (kb.script_next == g_script.size()) kb.script_done_at = t;
  }
}

ticks_t key_script_end_time() {
  if (!kb.script_mode) return 0;
  return kb.script_next >= g_script.size() ? kb.script_done_at : INT64_MAX;
}

bool deliver_pending_interrupt() {
  if (!cpu.interrupt_flag || !pic_request_pending()) return false;
  const PicAck ack = pic_acknowledge();
  const InterruptHandler handler = cpu.vectors[ack.vector];
  // An interrupt gate: the flag is off in the handler and back on after
  // its return, however it leaves.
  struct FlagGuard {
    FlagGuard() { cpu.interrupt_flag = false; }
    ~FlagGuard() {
      cpu.interrupt_flag = true;
      if (pic_request_pending()) reschedule();
    }
  } guard;
  if (handler) {
    handler();
  } else {
    // The BIOS's catch-all handler acknowledges the line.
    pic_default_eoi(ack.irq);
  }
  return true;
}

}  // namespace detail

using detail::cpu;
using detail::kb;

uint32_t bios_ticks() { return detail::pit_bios_ticks(detail::g_clock.now); }
void set_bios_ticks(uint32_t value) { detail::pit_set_bios_ticks(value, detail::g_clock.now); }

uint8_t shift_flags() { return kb.held ? kb.held_flags : kb.flags; }
void set_shift_flags(uint8_t flags) {
  kb.flags = flags;
  kb.held = false;
}

bool key_waiting() {
  detail::spend_inline(detail::kKeyPollTicks);
  return !detail::buffer_empty();
}

KeyPair read_key_extended() {
  for (;;) {
    detail::spend_inline(detail::kKeyPollTicks);
    if (!detail::buffer_empty()) return detail::buffer_take().key;
    detail::wait_for_key();
  }
}

bool key_waiting_plain() {
  detail::spend_inline(detail::kKeyPollTicks);
  // The plain call drops keys it does not know, as it meets them.
  while (!detail::buffer_empty() && !detail::plain_key_form(kb.buffer[kb.head].key)) detail::buffer_take();
  return !detail::buffer_empty();
}

KeyPair read_key_plain() {
  for (;;) {
    detail::spend_inline(detail::kKeyPollTicks);
    while (!detail::buffer_empty()) {
      if (auto k = detail::plain_key_form(detail::buffer_take().key)) return *k;
    }
    detail::wait_for_key();
  }
}

void push_key(KeyPair key) {
  if (detail::buffer_full()) return;  // a real BIOS beeps and drops it
  detail::buffer_put(detail::BufferedKey{key, false, 0});
}

void set_key_script(std::vector<ScriptedKey> keys, bool end_run_when_done) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.time < b.time; });
  detail::g_script = std::move(keys);
  kb.script_mode = true;
  kb.end_run_when_done = end_run_when_done;
  kb.script_next = 0;
  kb.script_done_at = detail::g_clock.now;
  detail::reschedule();
}

bool key_script_done() { return kb.script_mode && kb.script_next >= detail::g_script.size(); }

void set_vector(uint8_t vector, InterruptHandler handler) { cpu.vectors[vector] = handler; }
InterruptHandler get_vector(uint8_t vector) { return cpu.vectors[vector]; }

void cli() {
  // An interrupt that fell due while the flag was off is taken in the
  // window that sti opens, even when cli follows at once: a poll that
  // brackets every timer latch with cli/sti would otherwise shut it out
  // for as long as it polls. (With the flag on and no sti since the last
  // spend, nothing deliverable is pending here.)
  if (cpu.interrupt_flag) detail::deliver_pending_interrupt();
  cpu.interrupt_flag = false;
}
void sti() {
  const bool was_set = cpu.interrupt_flag;
  cpu.interrupt_flag = true;
  // Only a request that the flag held back brings the next event forward:
  // every other change that could (the controllers, the UARTs, the key
  // script) reschedules on its own. The receive loops bracket each timer
  // read with cli/sti, so looking again here every time would cost a full
  // pass over the clock's events per read.
  if (!was_set && detail::pic_request_pending()) detail::reschedule();
}
bool interrupts_enabled() { return cpu.interrupt_flag; }

}  // namespace pc
