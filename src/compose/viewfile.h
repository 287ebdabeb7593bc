// View files: the thumbnails of the SSTV transmit scripts that the catalog
// browser shows. A view file lies in viewdir under the script's name with
// its last character replaced by "!" (ABC.STX → ABC.ST!) and holds one
// image block as the graphics library's get and put use it: width − 1 and
// height − 1 as 16-bit little-endian words, then the pixels row by row from
// the top, 16 bits each. For a grid of n columns the block is W / n by
// H / n pixels: 53 × 40 and 4244 bytes at 640 × 480 with the grid of 12.
//
// A thumbnail samples the composed transmit window at every s-th pixel,
// s = (W / width) / 2 (6 at 640 × 480): its pixel (k, l), counted from 1,
// is the screen pixel (s·k, s·l).
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

inline constexpr int kViewGrid = 12;

// Bytes of a view file for a grid of n columns on the configured screen.
uint32_t view_file_size(int n);

// Writes the screen block of W / n × H / n pixels whose top-left corner is
// (x, y) to the view file of `name` (a script's name with its directory).
void write_view_file(const std::string& name, int16_t x, int16_t y, int n);
// Draws the view file `name` (given with its "!") at (x, y) with copy.
// False when there is no such file. A file too short is drawn with black
// for what is missing; its header words are not trusted for the size.
bool read_view_file(const std::string& name, int16_t x, int16_t y, int n);

// The menu of Alt+G in the file list, then the thumbnails of the script at
// name_list[start] ("S") or of every script from there to the end of the
// list ("A"). Ends with the last key F1 so that the transmit loop opens the
// file list again; Esc ends after the current script without writing its
// view file.
void generate_view_files(uint16_t start);

// The "@C" line as a thumbnail shows it: CALL-1 .. CALL-5 in place of the
// partners, whoever is entered.
void draw_call_placeholders(const std::string& line);

// One script line as the generation runs it; false when a cancelled
// picture asks to stop.
bool run_view_line(const std::string& line);

}  // namespace vorda
