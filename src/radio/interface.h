// The emulated interface boxes, attached to the virtual PC's ports.
#pragma once
#include <cstdint>
#include <vector>
#include "pc/clock.h"
#include "radio/audio.h"
#include "radio/boxes.h"
#include "radio/trimmers.h"

namespace radio {

struct InterfaceSettings {
  int modemtype = 1;              // 1 VORDA, 2 ViewPort, 3 HAMCOM, 4 receive-only variant
  uint16_t base = 0x378;          // printer port or UART base
  int irq = 4;                    // HAMCOM interrupt line
  std::vector<int> am_inputs{3, 4};  // VORDA inputs wired through the AM detector
  Trimmers trimmers;              // the box's potentiometers (all 0: as the factory left them)
  // The computer's tone output (the speaker; the ViewPort's own generator
  // for the ViewPort) wired back into the box's input, added to the source.
  bool loopback = false;
  SignalInput signal_input = SignalInput::none;  // VORDA box with no input selected
};

// Attaches the box the settings name. The source feeds the box (may be null:
// silence); tx_sink receives the transmitted audio (may be null); the
// speaker sink receives beeps (may be null). The pointers stay owned by the
// caller and must outlive the attachment. Tells the clock where the audio ends.
void attach_interface(const InterfaceSettings& settings, AudioSource* source, AudioSink* tx_sink,
                      AudioSink* speaker_sink);
// Flushes the sinks up to the current clock time and takes the box off the ports.
void detach_interface();

// Renders the tone outputs up to the current clock time. A tone that is held
// (a manual tone while the program waits for a key) is otherwise written only
// at its next change; a live playback sink wants it now. Call it from the
// host's service hook.
void service_interface();

// How far past the clock time a box reads the audio (its centred filters), in
// clock ticks. A live run must hold the clock back by this much behind the
// audio that has arrived.
pc::ticks_t interface_lookahead_ticks();

}  // namespace radio
