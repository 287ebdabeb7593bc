// Saving pictures from the screen and naming them: the typed-name save,
// the automatic saves, the directory of each mode, the free-space check,
// the last-saved record VORDA.LSF, the reception schedule VORDALOG.TXT and
// the disk-cache line of AUTOEXEC.BAT.
//
// A picture is first written whole to IMAGE.IMG in its directory and only
// then renamed, so a save that fails on the way never leaves a half picture
// under a real name.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr const char* kTempImageFile = "IMAGE.IMG";
inline constexpr const char* kLastSavedFile = "VORDA.LSF";
inline constexpr const char* kLastSavedTemp = "VORDA";
inline constexpr const char* kScheduleFile = "VORDALOG.TXT";
inline constexpr const char* kAutoexecFile = "C:\\AUTOEXEC.BAT";
inline constexpr int32_t kMinimumFreeSpace = 653600;
inline constexpr size_t kNameListSize = 289;
inline constexpr size_t kLastSavedLines = 30;

// auto_save kinds.
inline constexpr uint8_t kSnapshot = 0, kGraySave = 1, kDirectSave = 254, kDirectSave2 = 255;

struct SavingState {
  std::string last_saved_call;  // up to 25 characters: call + number shown as "Last saved file"
  std::string last_saved_path;  // up to 50 characters: the newest colour SSTV picture
  // Scratch table of file names shared by every directory listing.
  std::array<std::string, kNameListSize> name_list{};
  bool smartdrv_in_use = false;
  std::string smartdrv_name;
  void reset() { *this = SavingState{}; }
};
extern SavingState saving;

// --- Screen saves -----------------------------------------------------------

void save_picture(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void auto_save(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t kind,
               const std::string& path);

// Free bytes on the drive of the directory ("C:\PICS\" → C:, else the
// current drive), at most 2^31 − 1; −1 for an invalid drive.
int32_t free_space(const std::string& directory);
// 1234567 → "1.234.567".
std::string free_space_text(int64_t bytes);

// The configured directory of the current (or second) mode for the asking
// file_context.
std::string mode_directory();
std::string tx_mode_directory();
// The table behind both, and the directory auto_save writes to.
std::string directory_for_mode(uint8_t mode, uint8_t file_context, bool tx_pictures_override);
std::string auto_save_directory(uint8_t mode);

// --- Numbering ----------------------------------------------------------------

// Numbers already used by names that hold them right after a prefix of
// call_length characters: two_digit[k] for "kk", three_digit[k] for "kkk".
struct TakenNumbers {
  std::bitset<100> two_digit;
  std::bitset<1000> three_digit;
};
void mark_taken(const std::string& name, size_t call_length, TakenNumbers& taken);
// k padded with "0" to `digits` places (numbers from 100 always have three).
std::string number_text(int k, int digits);
// First k in 0..last not taken; −1 when all are.
int first_free_number(const TakenNumbers& taken, int digits, int last);
// Lists directory + prefix + "*.BMP" into name_list (at most 250 names) and
// marks every listed number, also beyond the 250 kept names.
TakenNumbers list_numbers(const std::string& directory, const std::string& prefix);

// A name DOS can store as given: 1..8 characters, an optional extension
// of up to 3, no path part, no wildcard or reserved character.
bool valid_file_name(const std::string& name);
// What the dialogs show when they refuse a typed name by that rule.
inline constexpr const char* kNameRefusedText = "NAME NOT POSSIBLE: MAX. 8+3, NO PATH";

// --- VORDA.LSF ----------------------------------------------------------------

void record_last_saved();
// The new record from the old lines: call, path, then the old lines 2..29.
std::vector<std::string> shifted_record(const std::vector<std::string>& old_lines,
                                        const std::string& call, const std::string& path);
// Line n + 1 of VORDA.LSF into entry (the last line read when the file is
// shorter); entry is left alone when the file does not exist.
void read_last_saved_entry(int n, std::string& entry);
// Start-up: the first two lines into last_saved_call and last_saved_path,
// and the screen-image flag when SCRIMAGE.IMG exists.
void load_last_saved();

// A random picture of sstv_farve_modtage with its directory, or "".
std::string random_received_picture();

// --- AUTOEXEC.BAT ------------------------------------------------------------

void detect_smartdrv();
// The cache program a line names, or "" when it names none (upper-cased line).
std::string smartdrv_name_of(const std::string& line);

// --- VORDALOG.TXT ------------------------------------------------------------

// Fills name_list with the schedule entries, sorted; false when there is
// no file. The entry count goes to *count.
bool read_schedule(size_t* count = nullptr);
bool in_schedule_window();
std::string next_schedule_entry();
// The pure rules: entries from the lines, and whether HHMM `now` lies in
// the window of an entry.
std::vector<std::string> schedule_entries(const std::vector<std::string>& lines);
bool entry_window_contains(const std::string& entry, int now);

}  // namespace vorda
