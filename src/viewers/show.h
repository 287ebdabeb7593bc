// The received-picture show: an unattended slide show of the stored
// pictures of the current mode, one at a time or in a grid, in name order
// between a start and a stop name or in random order, with deleting and
// renaming on the way. Renames are only noted during the show (RENAME.TXT)
// and carried out when it ends, so the name order of the running show
// never changes under it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr const char* kRenameFile = "RENAME.TXT";

struct ShowState {
  std::string directory;     // where the pictures are, ending in "\"
  uint8_t layout = 0;        // 0, 1, 4, 16, 36, or 1 and 6 in mode 7
  uint16_t seconds = 5;      // per picture, 1..29
  bool show_names = false;
  std::string start_name;    // "RANDOM" for a random show
  std::string stop_name;
  bool random = false;
  std::vector<uint16_t> order;  // list positions in the drawn random order
  size_t listed = 0;            // names in name_list
  uint8_t cell = 1;             // next grid cell, 1 .. layout
  bool movie_running = false;   // the weather movie is drawing (no blanking)
  int rename_handle = -1;       // RENAME.TXT while a show or movie runs
  // What the last show did, for the state dump.
  uint32_t drawn = 0;
  std::string last_drawn;
  void reset() { *this = ShowState{}; }
};
extern ShowState picture_show;

// source 0: the receive directory of the current mode; 1: the transmit
// pictures. Text-mode dialog, then the show on the graphics screen; returns
// in graphics mode with the screen cleared.
void show_pictures(uint8_t source);

// The directory the dialog starts from.
std::string show_directory_for(uint8_t source, uint8_t mode);
// 0 (one picture unscaled) or the grid the mode offers a choice of.
bool offers_grid_choice(uint8_t mode);

// Fills name_list with the "*.BMP" names of the show directory, sorted:
// names not beginning with "MOV" (movie 0) or only those (movie 1).
// Returns the count.
size_t build_picture_list(uint8_t movie);
// Whether a listed name is shown: a picture not yet deleted or renamed, and
// outside random order between the start and the stop name, each compared
// on its own length.
bool passes_filter(const std::string& name, const std::string& start, const std::string& stop,
                   bool random);
// Every list position once, in random order from the program's generator.
std::vector<uint16_t> random_order(size_t count);

// Top-left corner of grid cell p (1-based) of a layout in a mode.
void cell_corner(uint8_t layout, uint8_t mode, uint8_t p, int& x, int& y);

// Carries out the rename requests of RENAME.TXT in the show directory and
// deletes the file.
void carry_out_renames();
// The new name of one request ("ABC00.BMP;XY" → "XY00.BMP" or the next
// free number), or "" when the request cannot be carried out.
std::string rename_target(const std::string& directory, const std::string& new_name);

// Creates RENAME.TXT empty and keeps it open for the requests.
void open_rename_requests();
void close_rename_requests();

// The shared text-mode pieces of the show and the movie dialogs.
void viewer_dialog_title();
// The directory prompt; false after Esc. The entry comes back upper-cased
// with its "\" and is shown again.
bool ask_directory(std::string& directory);
// A plain line read after the prompt with the preset shown under the
// cursor; Enter alone takes the preset.
std::string plain_answer(int column, int line, const std::string& prompt, const std::string& preset);
bool directory_has_files(const std::string& directory);
// Space during a show or the movie: "Continue press <Space> key" until
// Space (false) or Esc (true: the viewer ends).
bool pause_show();

}  // namespace vorda
