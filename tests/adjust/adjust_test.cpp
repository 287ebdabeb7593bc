// The adjustment program's own rules: base addresses, the readers' bit
// arithmetic, and the FM-part adjustment's judgement of a sweep.
#include <gtest/gtest.h>

#include <functional>

#include "adjust/adjust.h"
#include "adjust/base.h"
#include "adjust/fm.h"
#include "adjust/io.h"
#include "pc/machine.h"
#include "pc/ports.h"

namespace voradj {
namespace {

// An accepted base lies in 0x100..0xFFFD, so base + 2 still fits 16 bits. The text comes back
// trimmed with one "$" in front, its letter case and leading zeros kept as typed. The 19-digit
// case guards the range check against wrapping: its low 16 bits alone are 0x0123, which would
// pass.
TEST(BaseAddress, ParsesHexAndRefusesTheRest) {
  struct Case {
    const char* typed;
    BaseCheck check;
    const char* text;
    uint16_t port;
  } cases[] = {
      {"378", BaseCheck::ok, "$378", 0x378},   {"$3BC", BaseCheck::ok, "$3BC", 0x3BC},
      {" 278 ", BaseCheck::ok, "$278", 0x278}, {"e800", BaseCheck::ok, "$e800", 0xE800},
      {"0100", BaseCheck::ok, "$0100", 0x100}, {"FFFD", BaseCheck::ok, "$FFFD", 0xFFFD},
      {"", BaseCheck::empty, "", 0},           {"   ", BaseCheck::empty, "", 0},
      {"$", BaseCheck::not_hex, "", 0},        {"3Z8", BaseCheck::not_hex, "", 0},
      {"0x378", BaseCheck::not_hex, "", 0},    {"-378", BaseCheck::not_hex, "", 0},
      {"$$378", BaseCheck::not_hex, "", 0},    {"FF", BaseCheck::out_of_range, "", 0},
      {"FFFE", BaseCheck::out_of_range, "", 0}, {"10000", BaseCheck::out_of_range, "", 0},
      {"123456789ABCDEF0123", BaseCheck::out_of_range, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Marker values: a refused input must leave both outputs as the caller had them, so the else
    // branch looks for these again.
    std::string text = "unchanged";
    uint16_t port = 7;
    EXPECT_EQ(parse_base(c.typed, text, port), c.check);
    if (c.check == BaseCheck::ok) {
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(port, c.port);
    } else {
      EXPECT_EQ(text, "unchanged");
      EXPECT_EQ(port, 7);
      // An empty input is held apart from a wrong one: a problem text is demanded just for not_hex
      // and out_of_range.
      if (c.check != BaseCheck::empty) {
        EXPECT_NE(base_problem(c.check, c.typed), "");
      }
    }
  }
}

TEST(BaseAddress, ProbeFindsOnlyPrinterPorts) {
  pc::reset_machine();
  pc::attach_printer_port(0x378, nullptr);
  // A known value goes into the data register first, so that the check after the probe can tell a
  // restored register from one left with the probe's own pattern.
  pc::outb(0x378, 0x5A);
  EXPECT_TRUE(printer_port_answers(0x378));
  EXPECT_EQ(pc::inb(0x378), 0x5A);  // the old value is put back
  EXPECT_FALSE(printer_port_answers(0x278));  // nothing there: reads 0xFF
  EXPECT_FALSE(printer_port_answers(0x3F8));
  // The machine is shared by the tests, so the attached port is taken away again.
  pc::reset_machine();
}

TEST(Readers, LevelsFromTheStatusLines) {
  // Status as a VORDA box presents level L: bits 7, 3, 4, 5, 6 carry
  // L XOR 31 bits 0..4, bits 0..2 read high.
  auto status_for = [](int level) {
    const unsigned v = static_cast<unsigned>(level ^ 31);
    // Level 5 gives v = 26 (binary 11010), which sets bits 3, 5 and 6 and yields 0x6F. From that
    // byte vorda_level must return 5, vorda_raw 26 and fm_adjust_level 4, since bit 2 reads high
    // at every level and so counts as an inverted 0.
    return static_cast<uint8_t>(0x07 | (v & 1) << 7 | ((v >> 1) & 1) << 3 | ((v >> 2) & 1) << 4 |
                                ((v >> 3) & 1) << 5 | ((v >> 4) & 1) << 6);
  };
  for (int level = 0; level < 32; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(vorda_level(status_for(level)), level);
    EXPECT_EQ(vorda_raw(status_for(level)), level ^ 31);
    // The FM adjustment reads bits 2..6: the level without its lowest bit.
    EXPECT_EQ(fm_adjust_level(status_for(level)), level & 30);
  }
  // The lines are inverted: five high bits make 31, and 31 XOR 31 is 0. Level 0 alone therefore
  // cannot tell a quiet box from no box.
  EXPECT_EQ(vorda_level(0xFF), 0);  // an empty port reads as level 0
  EXPECT_EQ(fm_adjust_level(0xFF), 0);
  // The two values differ in bit 1 alone: sync is present while that bit is clear.
  EXPECT_TRUE(sync_present(0x0C));
  EXPECT_FALSE(sync_present(0x0E));
}

TEST(TextHelpers, NumbersAndBits) {
  EXPECT_EQ(num(7, 4), "   7");
  EXPECT_EQ(num(255, 4), " 255");
  // The width is a minimum: a number with more digits than the field is written whole, not cut.
  EXPECT_EQ(num(12345, 4), "12345");
  EXPECT_EQ(binary8(0xA5), "1010-0101");
  EXPECT_EQ(binary8(0), "0000-0000");
}

// A sweep 900..2600 Hz through a box whose reading and sync follow the
// given functions.
FmSweep sweep(const std::function<int(int)>& level, const std::function<bool(int)>& sync) {
  FmSweep s;
  // The mask with 30 drops the lowest bit as the FM reader does, and the last argument is the raw
  // line, where 0 means sync and 1 means none.
  for (int f = 900; f <= 2600; ++f) s.step(static_cast<uint16_t>(f), level(f) & 30, sync(f) ? 0 : 1);
  // The sweep must be closed with finish() before its results are judged; tests that call step()
  // directly look at the running verdicts instead.
  s.finish();
  return s;
}
// A converter whose level k begins at 1500 + 25 k + shift_hz (truncating).
std::function<int(int)> converter(double shift_hz, double span = 1.0) {
  // Captured by value, because the returned function outlives the parameters.
  return [=](int f) {
    // With no shift and span 1, 1550 Hz gives level 2 and 2275 Hz gives 31. At 2200 Hz the level
    // is 28; a span of 1.1 raises it to 30 and 0.7 lowers it to 19.
    const double k = (f - 1500 - shift_hz) * span / 25.0;
    return k < 0 ? 0 : k > 31 ? 31 : static_cast<int>(k);
  };
}
std::function<bool(int)> band(int low, int high) {
  // Both ends count as sync. Since a sweep starts at 900 Hz, band(0, 0) never gives sync and
  // band(0, 9999) gives it at every step.
  return [=](int f) { return f >= low && f <= high; };
}

// The order of trimming shows in the table: while P4 is wrong the P1 line stays empty. The sync
// text judges the width of the band, but ready also depends on where it lies: 1250..1450 Hz is 200
// Hz wide and reads "Synk OK", yet its centre of 1350 Hz keeps ready false.
TEST(FmAdjustment, VerdictsOfWholeSweeps) {
  struct Case {
    const char* what;
    std::function<int(int)> level;
    std::function<bool(int)> sync;
    const char* p4;
    const char* p1;
    const char* sync_left;
    bool ready;
  } cases[] = {
      {"trimmed", converter(0), band(1120, 1280), "Tr.pot <P4> is OK ", "Tr.pot <P1> is OK ",
       "Synk OK", true},
      {"reads high everywhere", converter(-160), band(1120, 1280), "Turn tr.pot <P4> clockwise",
       "", "Synk OK", false},
      {"reads low everywhere", converter(220), band(1120, 1280),
       "Turn tr.pot <P4> counterclockwise", "", "Synk OK", false},
      {"span too wide", converter(0, 1.1), band(1120, 1280), "Tr.pot <P4> is OK ",
       "Turn tr.pot <P1> clockwise", "Synk OK", false},
      {"span too narrow", converter(0, 0.7), band(1120, 1280), "Tr.pot <P4> is OK ",
       "Turn tr.pot <P1> counterclockwise", "Synk OK", false},
      {"sync band narrow", converter(0), band(1150, 1250), "Tr.pot <P4> is OK ",
       "Tr.pot <P1> is OK ", "Turn sync pot.met. up", false},
      {"sync band wide", converter(0), band(1000, 1400), "Tr.pot <P4> is OK ",
       "Tr.pot <P1> is OK ", "Turn sync pot.met. down", false},
      {"sync band off centre", converter(0), band(1250, 1450), "Tr.pot <P4> is OK ",
       "Tr.pot <P1> is OK ", "Synk OK", false},
      {"sync everywhere", converter(0), band(0, 9999), "Tr.pot <P4> is OK ",
       "Tr.pot <P1> is OK ", "NO valid sync detected", false},
      {"no sync", converter(0), band(0, 0), "Tr.pot <P4> is OK ", "Tr.pot <P1> is OK ",
       "NO valid sync detected", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FmReport r = fm_report(sweep(c.level, c.sync), "$0378");
    EXPECT_EQ(r.p4_line, c.p4);
    EXPECT_EQ(r.p1_line, c.p1);
    EXPECT_EQ(r.sync_left, c.sync_left);
    EXPECT_EQ(r.ready, c.ready);
    // The first remark is filled exactly when P1 has to be turned. An empty P1 line does not begin
    // with "Turn", so a wrong P4 must leave the remark empty.
    EXPECT_EQ(!r.remarks[0].empty(), std::string(c.p1).find("Turn") == 0);
  }
}

TEST(FmAdjustment, SyncFiguresAndWindow) {
  FmSweep s = sweep(converter(0), band(1121, 1279));
  EXPECT_EQ(s.start, 1121);
  EXPECT_EQ(s.stop, 1279);
  // The middle of the two edges, (1121 + 1279) / 2; the bandwidth is their difference, 1279 - 1121
  // = 158, not the count of 159 tones.
  EXPECT_EQ(s.centre, 1200);
  EXPECT_EQ(s.bandwidth, 158);
  EXPECT_TRUE(s.absent);
  EXPECT_EQ(s.window, 1);
  const FmReport r = fm_report(s, "$0378");
  EXPECT_EQ(r.sync_values[0], "Syncfrequens start.....: 1121Hz");
  EXPECT_EQ(r.sync_values[3], "Syncfrequens bandwide..: 158Hz");
  EXPECT_EQ(r.sync_right, "");
  // A band that reaches past 1325 Hz closes the window again.
  EXPECT_EQ(sweep(converter(0), band(1100, 1330)).window, 0);
  const FmReport up = fm_report(sweep(converter(0), band(1150, 1250)), "$0378");
  EXPECT_EQ(up.sync_right, "Turn pot.met. against \xF6 voltage");
}

// The signs run opposite ways: a reading that is too high sets p4 to 1 but p1 to -1. Each verdict
// is replaced by the next tone in its range, so the order of the steps matters here.
TEST(FmAdjustment, ALaterToneOverridesAnEarlierVerdict) {
  // High below 1500 Hz first, then the right reading at 1500..1700 Hz.
  FmSweep s;
  s.step(1000, 8, 1);
  EXPECT_EQ(s.p4, 1);
  s.step(1550, 2, 1);
  EXPECT_EQ(s.p4, 0);
  s.step(1650, 0, 1);
  EXPECT_EQ(s.p4, -1);
  s.step(2200, 30, 1);
  EXPECT_EQ(s.p1, -1);
  s.step(2300, 26, 1);
  EXPECT_EQ(s.p1, 0);
  s.step(2400, 24, 1);
  EXPECT_EQ(s.p1, 1);
  s.reset();
  // After a reset the verdict is kNoVerdict and not 0, because 0 already means that the trimmer is
  // right.
  EXPECT_EQ(s.p4, kNoVerdict);
  EXPECT_EQ(s.start, 0);
}

TEST(FmAdjustment, ASilentPortGetsNoTrimmerVerdict) {
  // All lines high: level 0 everywhere and a sync line that never moves
  // (read as sync or as none, whatever the port's control bit holds).
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync);
    const FmSweep s = sweep([](int) { return 0; }, [sync](int) { return sync; });
    // It takes both signs together, a level stuck at 0 and a sync line that never changes, to call
    // the port silent. The report then puts the missing answer in the P4 line and gives no trimmer
    // advice.
    EXPECT_FALSE(s.answered());
    const FmReport r = fm_report(s, "$0278");
    EXPECT_NE(r.p4_line.find("NO ANSWER FROM THE INTERFACE AT $0278"), std::string::npos);
    EXPECT_FALSE(r.ready);
    EXPECT_TRUE(r.remarks[0].empty());
  }
  // A box stuck at level 0 whose sync still answers is there.
  EXPECT_TRUE(sweep([](int) { return 0; }, band(1120, 1280)).answered());
}

// Both windows include their limits, 20..28 and 228..236, so each limit is tried together with its
// neighbour outside.
TEST(ViewportAdjustment, Windows) {
  EXPECT_FALSE(ro_ok(19));
  EXPECT_TRUE(ro_ok(20));
  EXPECT_TRUE(ro_ok(28));
  EXPECT_FALSE(ro_ok(29));
  EXPECT_FALSE(rv_ok(227));
  EXPECT_TRUE(rv_ok(228));
  EXPECT_TRUE(rv_ok(236));
  EXPECT_FALSE(rv_ok(237));
}

}  // namespace
}  // namespace voradj
