// The program state as "name=value" lines, for whole-program tests.
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "input/mode_keys.h"
#include "pc/dos.h"
#include "station/main.h"

namespace vorda {

namespace {

// Builds a text snapshot of the station's state, one value per line in a fixed order, by appending
// to a single string. Small integers and flags widen to long long here, so a key code comes out as
// a number (Esc as 27, not as a character) and a flag as 0 or 1. Most values are read straight
// from the shared state structs, while the DOS date and the clock-restored flag are asked for at
// the time of the call.
void line(std::string& out, const char* name, long long value) {
  out += name;
  out += '=';
  out += std::to_string(value);
  out += '\n';
}

// Text is appended as it stands, without quotes or escapes, so a value must hold no line break if
// it is to stay one record.
void line(std::string& out, const char* name, const std::string& value) {
  out += name;
  out += '=';
  out += value;
  out += '\n';
}

}  // namespace

std::string state_dump() {
  std::string out;
  line(out, "mode", core.mode);
  line(out, "second_mode", core.second_mode);
  line(out, "display_direction", core.display_direction);
  line(out, "saved_direction", core.saved_direction);
  line(out, "tx_format_hint", core.tx_format_hint);
  line(out, "key_ch", core.key_ch);
  // dispatch_key clears this at the end of each pass, whereas key_ch can keep its value, such as
  // the 27 that ends main_loop.
  line(out, "key_scan", core.key_scan);
  line(out, "key_pending", core.key_pending);
  line(out, "interlace", core.interlace);
  line(out, "sstv_slot", core.sstv_slot);
  // For F5 table_key sets a quarter of maxx and a third of maxy less 10: 639 and 479 give 159 by
  // 149.
  line(out, "sstv_cell_w", core.sstv_cell_w);
  line(out, "sstv_cell_h", core.sstv_cell_h);
  line(out, "sstv_cell_x", core.sstv_cell_x);
  line(out, "sstv_cell_y", core.sstv_cell_y);
  line(out, "pixel_column", core.pixel_column);
  line(out, "pixel_row", core.pixel_row);
  line(out, "file_context", core.file_context);
  line(out, "transmit_done", core.transmit_done);
  line(out, "abort_flag", core.abort_flag);
  line(out, "colour_fax_autosave", core.colour_fax_autosave);
  line(out, "negative_picture", core.negative_picture);
  line(out, "delay_unit", core.delay_unit);
  line(out, "input_selection", core.input_selection);
  line(out, "callsign_configured", core.callsign_configured);
  line(out, "call", config.call);
  line(out, "contest_number", core.contest_number);
  line(out, "catalog_page_size", core.catalog_page_size);
  // vorda53_main derives the four geo flags from row 7 of the delay table, where only the value 1
  // switches one on.
  line(out, "geo_beep", core.geo_beep);
  line(out, "geo_autosave", core.geo_autosave);
  line(out, "geo_milling", core.geo_milling);
  line(out, "geo_timed_save", core.geo_timed_save);
  line(out, "screen_image_exists", core.screen_image_exists);
  line(out, "lpm", modes.lpm);
  line(out, "ticks_per_line", modes.ticks_per_line);
  line(out, "base_reload_rx", modes.base_reload_rx);
  line(out, "base_reload_tx", modes.base_reload_tx);
  line(out, "rx_offset", modes.rx_offset);
  line(out, "tx_offset", modes.tx_offset);
  line(out, "start_tone", modes.start_tone);
  line(out, "stop_tone", modes.stop_tone);
  // The printed name differs from the field: this is modes.reload_in_use.
  line(out, "line_clock_reload", modes.reload_in_use);
  line(out, "trim1", modes.trim1);
  line(out, "trim2", modes.trim2);
  line(out, "pixel_divisor", modes.pixel_divisor);
  line(out, "graphics_driver", screen.driver);
  line(out, "clock_year", core.clock_year);
  line(out, "date_text", core.date_text);
  line(out, "dos_clock_restored", dos_clock_restored());
  const pc::dos::Date d = pc::dos::get_date();
  line(out, "dos_year", d.year);
  // Appended unchanged, so this text has to bring its own names and line ends.
  out += added_state_dump();
  return out;
}

}  // namespace vorda
