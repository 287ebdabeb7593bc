/*
 * Writes screen rectangles to BMP files, chooses their folders and free numbers, and reads and
 * updates the small text files around them: the last-saved record, the schedule and the start-up
 * batch file. A manual save and a numbered automatic save take the same path: the rows go into a
 * temporary file in the destination folder, the header is filled in last, and the finished file is
 * renamed. The global saving object carries the last saved call and path from a save to the
 * history record. Its name_list is a shared work table that number listing, the random choice and
 * the schedule reader each overwrite, so its contents hold only until the next of these runs.
 */
#include "files/saving.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/bmp.h"
#include "files/dosio.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/export.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

SavingState saving;

namespace {

// What the saves leave behind, for the state dump of whole-program runs.
[[maybe_unused]] const bool g_dump_registered = [] {
  // The lambda reads the globals when it is called, so a dump shows the values of that moment and
  // not those at registration.
  add_state_dump("saving", [] {
    return "last_saved_call=" + saving.last_saved_call + "\nlast_saved_path=" + saving.last_saved_path +
           "\nautosave_done=" + std::to_string(core.autosave_done ? 1 : 0) + "\n";
  });
  return true;
}();

namespace graph = pc::graph;
namespace dos = pc::dos;

constexpr size_t kListedNames = 250;
// The random choice fills the same name_list as the other users but goes up to index 287, so the
// table must have at least 288 entries.
constexpr size_t kRandomNames = 288;
constexpr size_t kScheduleEntries = 250;

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Text of n characters or fewer comes back whole. The limits used with it keep stored names, calls
// and paths within fixed field lengths.
std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

void plot(int x, int y, uint16_t colour) { graph::put_pixel(x, y, RealColor(colour)); }

// A screen area kept as an image block and put back later.
struct KeptArea {
  int x = 0, y = 0;
  std::vector<uint8_t> image;
};

// Both corners belong to the area. The block is put back by its top-left corner, so that corner is
// stored beside the pixels.
KeptArea keep_area(int x1, int y1, int x2, int y2) {
  KeptArea k;
  k.x = x1;
  k.y = y1;
  // get_image writes through a bare pointer, so the buffer must have its full size before the
  // call.
  k.image.resize(graph::image_size(x1, y1, x2, y2));
  graph::get_image(x1, y1, x2, y2, k.image.data());
  return k;
}

// An empty image means nothing was kept and is passed over. The copy mode replaces whatever was
// drawn over the area meanwhile.
void restore_area(const KeptArea& k) {
  if (!k.image.empty()) graph::put_image(k.x, k.y, k.image.data(), graph::copy_put);
}

// An extended key has character code 0 and is told apart by its scan code, so all three fields
// must be set together; a character left from the previous key would still be seen by code that
// looks only at key_ch.
void set_last_key_alt_i() {
  core.key_ch = 0;
  core.key_scan = scan::AltI;
  core.key_extended = true;
}

// Waits up to 10 seconds for a key to dismiss a message; the key is used up
// so that the screen does not act on it as well.
void wait_dismiss() {
  wait_seconds(10);
  // The key is read only if one is waiting, so the message also ends by itself after the time
  // limit.
  if (pc::key_waiting()) read_key();
}

std::string bytes_free_text(int32_t free) { return "Bytes free on disk: " + free_space_text(free); }

// One screen row x1 .. x1 + w − 1 as 16-bit little-endian pixels.
void read_screen_row(int x1, int y, int w, std::vector<uint16_t>& image, std::vector<uint8_t>& bytes) {
  bytes.resize(2 * static_cast<size_t>(w));
  // A row that lies wholly on the screen is fetched in one call; the pixel loop further down is
  // needed only when some part falls outside.
  if (x1 >= 0 && y >= 0 && x1 + w - 1 <= graph::max_x() && y <= graph::max_y()) {
    // The image block starts with two words, width − 1 and height − 1, so pixel j is found at
    // index 2 + j.
    image.resize(2 + static_cast<size_t>(w));
    graph::get_image(x1, y, x1 + w - 1, y, image.data());
    for (int j = 0; j < w; ++j) {
      // Low byte first: a pixel 0x1234 is stored as 0x34, 0x12.
      bytes[2 * j] = static_cast<uint8_t>(image[2 + j]);
      bytes[2 * j + 1] = static_cast<uint8_t>(image[2 + j] >> 8);
    }
    return;
  }
  // Partly off the screen: what is not there is stored black.
  for (int j = 0; j < w; ++j) {
    int x = x1 + j;
    bool on = x >= 0 && y >= 0 && x <= graph::max_x() && y <= graph::max_y();
    uint16_t v = on ? graph::get_pixel(x, y) : 0;
    bytes[2 * j] = static_cast<uint8_t>(v);
    bytes[2 * j + 1] = static_cast<uint8_t>(v >> 8);
  }
}

// Overwrites the space the caller reserved at the start of the file, so the placeholder must be as
// long as what is written here, palette included. The file position is then behind the header and
// no longer at the end, so rows must not be appended after this call.
void write_header_at_start(int handle, const BmpHeader& h, const uint8_t* palette) {
  uint8_t head[kBmpHeaderSize];
  encode_bmp_header(h, head);
  dosio::seek_to(handle, 0);
  dosio::write_all(handle, head, kBmpHeaderSize);
  if (palette) dosio::write_all(handle, palette, kBmpPaletteSize);
}

// Width as saved: the rectangle's width cut down to a multiple of 4.
int saved_width(int16_t x1, int16_t x2) { return (x2 - x1) / 4 * 4; }

}  // namespace

// ---------------------------------------------------------------------------

int32_t free_space(const std::string& directory) {
  std::string d = upcase_text(directory);
  // DOS counts drives from 1 (A: is 1, C: is 3) and takes 0 for the current drive, which is what a
  // directory without a drive letter gets.
  uint8_t drive = 0;
  if (d.size() >= 2 && d[1] == ':') {
    uint8_t letter = static_cast<uint8_t>(d[0]);
    if (letter < 'A' || letter > 'Z') return -1;
    drive = static_cast<uint8_t>(letter - 'A' + 1);
  }
  int64_t free = dos::disk_free(drive);
  if (free < 0) return -1;
  // Today's disks hold more than a signed 32-bit count; wrapping would
  // turn plenty of room into "Insufficient disk space".
  return static_cast<int32_t>(std::min<int64_t>(free, INT32_MAX));
}

// Puts dots between the thousands: 1234567 first becomes 1.234567 and then 1.234.567. At most two
// dots are set, so 1234567890 reads 1234.567.890.
std::string free_space_text(int64_t bytes) {
  std::string digits = std::to_string(bytes);
  bool negative = !digits.empty() && digits[0] == '-';
  // The sign is taken off while grouping; otherwise −123 would count as four characters and come
  // out as -.123.
  if (negative) digits.erase(0, 1);
  if (digits.size() > 6) digits.insert(digits.size() - 6, ".");
  if (digits.size() > 3) digits.insert(digits.size() - 3, ".");
  return negative ? "-" + digits : digits;
}

namespace {

// A mode without a folder gives an empty string; a file name appended to it is then relative to
// the current directory.
std::string receive_folder(PictureFolder f) {
  switch (f) {
    case PictureFolder::bw_fax: return config.fax_bw_modtage;
    case PictureFolder::geostationary: return config.geostationary;
    case PictureFolder::orbital: return config.orbitalfiler;
    case PictureFolder::colour_fax: return config.fax_farve_modtage;
    case PictureFolder::bw_sstv: return config.sstv_bw_modtage;
    case PictureFolder::colour_sstv: return config.sstv_farve_modtage;
    case PictureFolder::none: break;
  }
  return "";
}

// Satellite pictures are only received, so their folders have no transmit counterpart here and
// give an empty string.
std::string transmit_folder(PictureFolder f) {
  switch (f) {
    case PictureFolder::bw_fax: return config.fax_bw_txt;
    case PictureFolder::colour_fax: return config.fax_farve_txt;
    case PictureFolder::bw_sstv: return config.sstv_bw_txt;
    case PictureFolder::colour_sstv: return config.sstv_farve_txt;
    default: break;
  }
  return "";
}

}  // namespace

// File contexts 0 and 5 select the receive folder, and every other context the transmit folder.
// The override for transmit pictures works only in the receive case. Mode 0 gives an empty string
// whatever the other arguments are.
std::string directory_for_mode(uint8_t mode, uint8_t file_context, bool tx_pictures_override) {
  std::string d;
  if (mode == 0) return d;
  const ModeRow* row = mode_row(mode);
  if (file_context == 0 || file_context == 5) {
    // A number above the table gets the orbital folder, as every number
    // from 8 up without a folder of its own does.
    d = receive_folder(row ? row->receive_folder : PictureFolder::orbital);
    if (tx_pictures_override) d = config.TX_billedfiler;
  } else if (row) {
    d = transmit_folder(row->transmit_folder);
  }
  return cut(d, 30);
}

std::string mode_directory() {
  return directory_for_mode(core.mode, core.file_context, core.tx_pictures_override);
}

// Works like mode_directory but for the second mode, and passes false so that the override set for
// the main mode has no effect.
std::string tx_mode_directory() { return directory_for_mode(core.second_mode, core.file_context, false); }

std::string auto_save_directory(uint8_t mode) {
  // A number above the table saves where the colour SSTV pictures go.
  const ModeRow* row = mode_row(mode);
  if (!row) return mode > kLastMode ? config.sstv_farve_modtage : "";
  return receive_folder(row->autosave_folder);
}

// ---------------------------------------------------------------------------
// Numbering.

void mark_taken(const std::string& name, size_t call_length, TakenNumbers& taken) {
  // The bounds test comes first, so a name that ends right after the call simply counts as having
  // no number.
  auto digit = [&](size_t i) { return i < name.size() && name[i] >= '0' && name[i] <= '9'; };
  auto at = [&](size_t i) { return name[i] - '0'; };
  size_t n = call_length;
  // A three-digit name marks both sets: -FAX012.BMP with a call length of 4 sets two-digit 01 and
  // three-digit 012. That may skip a free two-digit number but does not hand out a used one.
  if (digit(n) && digit(n + 1)) taken.two_digit.set(static_cast<size_t>(10 * at(n) + at(n + 1)));
  if (digit(n) && digit(n + 1) && digit(n + 2))
    taken.three_digit.set(static_cast<size_t>(100 * at(n) + 10 * at(n + 1) + at(n + 2)));
}

// Pads with zeros but does not shorten: 7 with three digits gives 007, while 123 with two digits
// stays 123.
std::string number_text(int k, int digits) {
  std::string s = std::to_string(k);
  while (static_cast<int>(s.size()) < digits) s.insert(0, "0");
  return s;
}

// Returns the lowest free number from 0 to last, or −1 when none is left. With two digits and a
// last above 99 the search goes on into the three-digit numbers: once 00 to 99 are taken, 100 is
// tested in the three-digit set.
int first_free_number(const TakenNumbers& taken, int digits, int last) {
  for (int k = 0; k <= last && k < 1000; ++k) {
    bool used = (digits == 2 && k < 100) ? taken.two_digit.test(static_cast<size_t>(k))
                                         : taken.three_digit.test(static_cast<size_t>(k));
    if (!used) return k;
  }
  return -1;
}

TakenNumbers list_numbers(const std::string& directory, const std::string& prefix) {
  // Wipes the shared table first, so names from an earlier listing or schedule do not remain
  // behind a shorter new list.
  for (auto& e : saving.name_list) e = std::string(10, ' ');
  TakenNumbers taken;
  dos::SearchRec rec;
  size_t kept = 0;
  // Every match counts for the numbers, not only the names the table
  // keeps, so a crowded directory cannot lead to an existing number.
  for (int rc = dos::find_first(directory + prefix + "*.BMP", dos::kAnyFile, rec); rc == 0;
       rc = dos::find_next(rec)) {
    if (kept < kListedNames) saving.name_list[kept++] = cut(rec.name, 13);
    // The number is expected straight after the prefix. A longer call that begins the same, such
    // as LA1A00.BMP for the prefix LA1, matches the pattern but has no digit there and marks
    // nothing.
    mark_taken(rec.name, prefix.size(), taken);
  }
  return taken;
}

// Checks for a plain DOS 8.3 name without drive or folder: blanks, backslashes, colons and
// wildcards are refused. Without a dot, substr takes the whole name as the base, and the extension
// is empty.
bool valid_file_name(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string::npos) return false;
  for (char ch : base + ext) {
    uint8_t c = static_cast<uint8_t>(ch);
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c >= 0x80 || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
    // strchr also finds the terminating zero of its list, so a zero byte would pass the test above
    // and has to be refused separately.
    if (!ok || c == 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// save_picture

namespace {

// Reads keys until a yes or no answer; true for yes.
bool ask_replace() {
  // Any other key, Enter and Esc included, is ignored, so a picture is not replaced or kept by
  // accident.
  for (;;) {
    read_key();
    uint8_t c = core.key_ch;
    if (c == 'j' || c == 'J' || c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N') return false;
  }
}

// The name prompt; returns the target name the picture is renamed to.
std::string ask_target(int32_t free) {
  const int w = W(), h = H();
  bool refused = false;
  // Every refusal and every declined replacement starts a new round, which redraws the bar and
  // asks again; the loop is left only with a target name.
  for (;;) {
    fill_bar(w / 2, h - 60, w, h);
    if (refused) write_text_at(w / 2, h - 55, kNameRefusedText, kWhite);
    write_text_at(w / 2, h - 45, bytes_free_text(free), kWhite);
    write_text_at(w / 2, h - 35, "Enter filename or Call without EXT:", kWhite);
    const char* prompt = is_satellite(core.mode) ? "Input filename (Call) Max.5 Chr: "
                                                            : "Input filename (Call) Max.6 Chr: ";
    graph::set_colour(RealDrawColor(kWhite));
    std::string entry = upcase_text(line_input(w / 2, h - 15, prompt));
    refused = false;

    // More than six characters cannot be a call with a two-digit number in eight characters, so
    // the entry is taken as a complete file name: PICTURE1 becomes PICTURE1.BMP, while LA1ABC is a
    // call and gets a number. In context 233 every entry is a file name and goes to the transmit
    // pictures.
    if (entry.size() > 6 || core.file_context == 233) {
      std::string dir = core.file_context == 233 ? config.TX_billedfiler : mode_directory();
      std::string file = entry;
      if (!contains(dir + file, ".BMP")) file += ".BMP";
      if (!valid_file_name(file)) {
        refused = true;
        pc::text::write_char(7);
        continue;
      }
      std::string target = dir + file;
      if (!dos::exists(target)) return target;
      pc::text::write_char(7);
      fill_bar(w / 2, h - 60, w, h - 40);
      write_text_at(w / 2, h - 45, "FILE EXIST!!!   REPLACE FILE   Y/N   N", kWhite);
      if (ask_replace()) {
        // The old file has to go first because DOS does not rename a file onto an existing name.
        // The new picture is already complete in the temporary file by then.
        dosio::erase_file(target);
        return target;
      }
      continue;
    }

    // A call: the first free number after it.
    const std::string dir = mode_directory();
    // The entry is tested with a trial digit before it becomes part of a search pattern, so a
    // typed wildcard does not reach list_numbers. An empty entry is allowed, and the number alone
    // then forms the name, as in 00.BMP.
    if (!valid_file_name(entry + "0.BMP") && !entry.empty()) {
      refused = true;
      pc::text::write_char(7);
      continue;
    }
    TakenNumbers taken = list_numbers(dir, entry);
    const int digits = is_satellite(core.mode) ? 3 : 2;
    // The limit of 999 also applies to two-digit calls. After 99 a five-character call still fits,
    // as in LA1AB100, while a six-character one would need nine characters and is refused below.
    const int k = first_free_number(taken, digits, 999);
    std::string number = k < 0 ? "" : number_text(k, digits);
    std::string file = entry + number + ".BMP";
    // DOS would cut a longer base name to eight characters and could so
    // hit another picture; the name is asked for again instead.
    if (k < 0 || !valid_file_name(file)) {
      refused = true;
      pc::text::write_char(7);
      continue;
    }
    if (is_colour_sstv(core.mode) && core.file_context != 233) saving.last_saved_call = cut(entry + number, 25);
    std::string target = dir + file;
    if (!dos::exists(target)) return target;
  }
}

}  // namespace

// Saves the rectangle under a name the user types. The pixels are read before the question because
// the prompt covers the lower right of the screen and would otherwise end up in the picture.
void save_picture(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int W_ = W(), H_ = H();
  const int w = saved_width(x1, x2);
  const int32_t free = free_space(mode_directory());
  bool refused = false;

  if (free < kMinimumFreeSpace) {
    refused = true;
    fill_bar(W_ / 2, H_ - 20, W_, H_);
    write_text_at(W_ / 2 + 30, H_ - 20, "Insufficient disk space !!!", kWhite);
    alarm_sound();
    wait_dismiss();
  } else if (w > 0 && y2 >= y1) {
    if (core.file_context != 150) {
      fill_bar(W_ / 2, H_ - 20, W_, H_);
      write_text_at(W_ / 2 + 30, H_ - 20, "Please wait  -  saving picture", kWhite);
      write_text_at(W_ / 2 + 30, H_ - 10, bytes_free_text(free), kWhite);
    }
    const std::string dir = core.file_context == 233 ? config.TX_billedfiler : mode_directory();
    const std::string temp = dir + kTempImageFile;
    int out = dosio::create_file(temp);
    // Zeros hold the header's place so that the rows start at their final offset; the real header
    // is written over them once the rows are in the file.
    uint8_t placeholder[kBmpHeaderSize] = {};
    dosio::write_all(out, placeholder, kBmpHeaderSize);

    std::vector<uint16_t> image;
    std::vector<uint8_t> bytes;
    const bool rotated = core.display_direction == 2;
    // BMP stores the bottom row first. For a rotated picture with a screen height of 480 and y1 =
    // 0, the rows are read from y = 450 upward: 450, 449 and so on.
    for (int i = 0; i <= y2 - y1; ++i) {
      // Rows go bottom first. A rotated picture is measured upward from
      // line H − 30, where it starts; any other layout is stored as shown.
      int y = rotated ? H_ - 30 - y1 - i : y2 - i;
      read_screen_row(x1, y, w, image, bytes);
      dosio::write_all(out, bytes.data(), static_cast<uint32_t>(bytes.size()));
      // The white dots show the progress. They are drawn after the row has been read and touch
      // only that row, so they do not get into the file, even where a full-width picture leaves no
      // room beside it and its right edge is overwritten.
      if (w > W_ - 3) {
        fill_bar(w - 5, y, W_, y);
        plot(x1 + w - 2, y, kWhite);
      } else {
        plot(rotated ? x1 + w + 15 : x1 + x2 + 15, y, kWhite);
      }
    }
    write_header_at_start(out, make_bmp_header(16, w, y2 - y1), nullptr);
    dosio::close_file(out);

    // Must come before the prompt, whose bar starts at the same height, so that the covered corner
    // can be put back afterwards.
    KeptArea kept = keep_area(W_ / 2, H_ - 60, W_ - 1, H_ - 1);
    std::string target = ask_target(free);
    // ask_target chooses the folder by the same rule as the temporary file, so the rename stays
    // within one directory.
    dosio::rename_file(temp, target);
    stamp_file_time(target);
    pc::export_picture(target);
    if (is_colour_sstv(core.mode) && core.file_context != 233 && !contains(target, "SLET"))
      saving.last_saved_path = cut(target, 50);
    restore_area(kept);
  }

  // Set on every way out, the refused save included, so the caller finds the same last key
  // whatever happened here.
  set_last_key_alt_i();
  graph::set_colour(RealDrawColor(kBlack));
  if (refused) fill_bar(W_ / 2, H_ - 60, W_, H_);
  fill_bar(W_ - 3, 0, W_, H_);
  if (!is_colour_sstv(core.mode))
    fill_bar(W_ / 2, H_ - 20, W_, H_);
  else
    fill_bar(W_ / 2, H_ - 60, W_, H_);
  int v = w < W_ ? w + 15 : w - 2;
  graph::set_colour(RealDrawColor(kBlack));
  graph::line(v, 0, v, y2);
  graph::set_colour(RealDrawColor(kWhite));
}

// ---------------------------------------------------------------------------
// auto_save

namespace {

// Shown until a key when every number of a prefix is used.
void no_number_left(const std::string& prefix) {
  const int W_ = W(), H_ = H();
  // Colour and tone change on every pass, four times a second. The key is looked for only between
  // passes, so a press can take up to a quarter of a second to act.
  for (int pass = 0; !pc::key_waiting(); ++pass) {
    uint16_t c = pass % 2 == 0 ? kYellow : kWhite;
    fill_bar(320, 440, W_, 480);
    write_text_at(400, 440, "NOT MORE SPACE TO GENERATE", c);
    write_text_at(400, 450, "FILE NUMBER. PLEASE ERASE", c);
    write_text_at(400, 460, "OR RENAME YOUR " + prefix + " FILE", c);
    write_text_at(400, 470, "CONTINUE THEN PRESS PRESS KEY", kStatusGreen);
    sound(pass % 2 == 0 ? 800 : 1500);
    pc::delay(250);
  }
  // A tone sounds on until it is switched off, and the loop ends with one still running.
  nosound();
  read_key();
  fill_bar(320, 450, W_, H_);
}

}  // namespace

// Saves without asking for a name. The two direct kinds write straight to the given path; the
// others write a temporary file and rename it to a prefix with the first free number. The gray
// kind stores 8-bit pixels with a palette, and the rest store 16-bit pixels.
void auto_save(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t kind,
               const std::string& path) {
  const int W_ = W(), H_ = H();
  const uint8_t mode = core.mode;
  const std::string dir = auto_save_directory(mode);
  const int32_t free = free_space(dir);
  KeptArea kept = keep_area(W_ / 2, H_ - 40, W_ - 1, H_);
  const bool direct = kind == kDirectSave || kind == kDirectSave2;
  const int w = saved_width(x1, x2);
  int line_end = y2;

  // free_space reports an unreadable or invalid drive as −1, which gets its own message here
  // instead of passing for a full disk.
  if (free == -1 || free < kMinimumFreeSpace) {
    fill_bar(W_ / 2, H_ - 20, W_, H_);
    write_text_at(W_ / 2 + 30, H_ - 20, free == -1 ? "Disk Error" : "Insufficient disk space !!!", kWhite);
    alarm_sound();
    wait_dismiss();
  } else if (w > 0 && y2 >= y1) {
    fill_bar(W_ / 2, H_ - 20, W_, H_);
    write_text_at(W_ / 2 + 30, H_ - 20, "Please wait  -  saving picture", kWhite);
    write_text_at(W_ / 2 + 30, H_ - 10, bytes_free_text(free), kWhite);

    const std::string temp = direct ? cut(path, 50) : dir + kTempImageFile;
    int out = dosio::create_file(temp);
    std::vector<uint16_t> image;
    std::vector<uint8_t> bytes, gray(static_cast<size_t>(w));
    if (kind == kGraySave) {
      // This placeholder is longer than the one for 16-bit files because the palette lies between
      // the header and the pixels.
      uint8_t placeholder[kBmp8DataOffset] = {};
      dosio::write_all(out, placeholder, kBmp8DataOffset);
      for (int y = y2; y >= y1; --y) {
        read_screen_row(x1, y, w, image, bytes);
        // The blue component doubled: on a gray picture the level 0..31
        // becomes an even entry of the palette's gray quarter.
        for (int j = 0; j < w; ++j) gray[j] = static_cast<uint8_t>((bytes[2 * j] & 0x1F) * 2);
        dosio::write_all(out, gray.data(), static_cast<uint32_t>(w));
        plot(W_ - 2, y, kWhite);
      }
      auto palette = gray_autosave_palette();
      write_header_at_start(out, make_bmp_header(8, w, y2 - y1), palette.data());
    } else {
      uint8_t placeholder[kBmpHeaderSize] = {};
      dosio::write_all(out, placeholder, kBmpHeaderSize);
      // Every layout is stored as shown; a snapshot without its rows would
      // be a header that promises a picture it does not hold.
      for (int y = y2; y >= y1; --y) {
        read_screen_row(x1, y, w, image, bytes);
        dosio::write_all(out, bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (x2 > W_ - 3) {
          fill_bar(x2 - 5, y, W_, y);
          plot(x2 - 2, y, kWhite);
        } else {
          plot(x2 + 15, y, kWhite);
        }
      }
      write_header_at_start(out, make_bmp_header(16, w, y2 - y1), nullptr);
    }
    dosio::close_file(out);

    bool stored = direct;
    if (!direct) {
      std::string prefix = kind == kGraySave ? "-MSAT" : "-SNAP-";
      if (is_orbiting(mode)) prefix = "-ORBI";
      if (is_bw_fax(mode)) prefix = "-FAX";
      // Mode 0 (no start mode configured) runs the B/W fax screen.
      const bool fax_numbering = mode == 0 || is_bw_fax_or_satellite(mode);
      // Prefix and number together must fit DOS's eight characters: -MSAT with three digits and
      // -SNAP- with two both use exactly eight.
      const int digits = (fax_numbering || kind == kGraySave) ? 3 : 2;
      TakenNumbers taken = list_numbers(dir, prefix);
      // The last argument is the highest number given out: 000 to 287 makes 288 pictures, and 00
      // to 98 makes 99.
      const int k = first_free_number(taken, digits, digits == 3 ? 287 : 98);
      if (k < 0) {
        no_number_left(prefix);
        line_end = 0;
      } else {
        std::string number = number_text(k, digits);
        std::string target = dir + prefix + number + ".BMP";
        // Has to be set before record_last_saved and the message below, which both read it.
        if (is_colour_sstv(mode) || is_geostationary(mode)) saving.last_saved_call = prefix + number;
        dosio::rename_file(temp, target);
        stamp_file_time(target);
        pc::export_picture(target);
        if (is_colour_sstv(mode)) saving.last_saved_path = cut(target, 50);
        if (!fax_numbering) {
          record_last_saved();
          fill_bar(530, 100, W_ - 17, 110);
          write_text_at(400, 100, "Last saved file: " + saving.last_saved_call + "    ", kStatusGreen);
          countdown_wait(3, static_cast<uint16_t>(W_ - 20), static_cast<uint16_t>(H_ - 10));
        } else {
          fill_bar(260, 20, W_, 31);
          if (is_satellite(mode)) {
            int tw = graph::text_width(saving.last_saved_call);
            write_text_at(W_ - 8 - tw, 21, saving.last_saved_call, kStatusGreen);
          }
        }
        stored = true;
      }
    }
    // When no number was free, stored is still false, so neither the last key nor the autosave
    // flag reports a finished save.
    if (stored) {
      set_last_key_alt_i();
      core.autosave_done = true;
    }
  }

  if (is_satellite(mode))
    fill_bar(W_ / 2, H_ - 30, W_, H_);
  else
    fill_bar(W_ / 2, H_ - 40, W_, H_);
  fill_bar(W_ - 3, 0, W_, H_);
  int v = x2 < W_ ? x2 + 15 : x2 - 2;
  graph::set_colour(RealDrawColor(kBlack));
  graph::line(v, 0, v, line_end);
  graph::set_colour(RealDrawColor(kWhite));
  // Done last because the bars above blacken the same corner; the kept image was taken before the
  // first message was drawn.
  restore_area(kept);
}

// ---------------------------------------------------------------------------
// VORDA.LSF

namespace {

// A file that cannot be opened gives an empty list, just as an empty file does.
std::vector<std::string> read_lines(const std::string& name, size_t max_lines, size_t width) {
  std::vector<std::string> lines;
  dosio::TextReader r;
  if (!dosio::open_text(r, name)) return lines;
  std::string line;
  while (lines.size() < max_lines && dosio::read_line(r, line, width)) lines.push_back(line);
  dosio::close_text(r);
  return lines;
}

void write_lines(const std::string& name, const std::vector<std::string>& lines) {
  int out = dosio::create_file(name);
  for (const auto& l : lines) dosio::write_text_line(out, l);
  dosio::close_file(out);
}

}  // namespace

std::vector<std::string> shifted_record(const std::vector<std::string>& old_lines,
                                        const std::string& call, const std::string& path) {
  std::vector<std::string> out{cut(call, 25), cut(path, 50)};
  for (size_t i = 1; i < old_lines.size() && out.size() < kLastSavedLines; ++i)
    out.push_back(old_lines[i]);
  return out;
}

void record_last_saved() {
  if (!is_colour_sstv(core.mode)) return;
  // A picture marked for deletion ("SLET") never enters the history, and
  // must not wipe the older entries either.
  if (contains(saving.last_saved_path, "SLET")) return;
  if (!dos::exists(kLastSavedFile)) {
    write_lines(kLastSavedFile, {cut(saving.last_saved_call, 25), cut(saving.last_saved_path, 50)});
    return;
  }
  std::vector<std::string> old = read_lines(kLastSavedFile, kLastSavedLines, 50);
  if (old.size() >= 2 && old[1] == saving.last_saved_path) return;
  // The new record is written completely under its temporary name before the old one is erased, so
  // an interruption leaves at least one of the two files on the disk.
  write_lines(kLastSavedTemp, shifted_record(old, saving.last_saved_call, saving.last_saved_path));
  // The pauses let a disk cache settle before the old record goes.
  pc::delay(1000);
  dosio::erase_file(kLastSavedFile);
  pc::delay(1000);
  dosio::rename_file(kLastSavedTemp, kLastSavedFile);
}

// Entry 0 is the call and entry 1 the newest path. When n lies beyond the end, the last line is
// returned; an empty file gives an empty string, and a file that cannot be opened leaves entry as
// it was.
void read_last_saved_entry(int n, std::string& entry) {
  dosio::TextReader r;
  if (!dosio::open_text(r, kLastSavedFile)) return;
  std::string line, last;
  for (int i = 0; i <= n && dosio::read_line(r, line, 50); ++i) last = line;
  dosio::close_text(r);
  entry = last;
}

void load_last_saved() {
  if (dos::exists(kLastSavedFile)) {
    std::vector<std::string> lines = read_lines(kLastSavedFile, 2, 50);
    // Each value is replaced only if its line exists, so a missing or short record keeps what was
    // there.
    if (!lines.empty()) saving.last_saved_call = cut(lines[0], 25);
    if (lines.size() > 1) saving.last_saved_path = lines[1];
  }
  if (dos::exists(kScreenImageFile)) core.screen_image_exists = true;
}

// ---------------------------------------------------------------------------
// Random picture.

std::string random_received_picture() {
  const std::string dir = config.sstv_farve_modtage;
  size_t kept = 0;
  dos::SearchRec rec;
  // The mask leaves out directories and volume labels, which could also match the pattern. The
  // search ends when the table's 288 places are filled, and later files then have no chance of
  // being chosen.
  for (int rc = dos::find_first(dir + "*.BMP", dos::kAnyFile & ~(dos::kDirectory | dos::kVolume), rec);
       rc == 0 && kept < kRandomNames; rc = dos::find_next(rec)) {
    const std::string& name = rec.name;
    uint8_t first = name.empty() ? 0 : static_cast<uint8_t>(name[0]);
    size_t dot = name.find('.');
    // Names must start with a character from '-' to 0x9D, which lets automatic saves such as
    // -SNAP-07.BMP in, and need at least two characters before the dot, so A.BMP is passed over.
    if (first >= '-' && first <= 0x9D && dot != std::string::npos && dot >= 2)
      saving.name_list[kept++] = cut(name, 13);
  }
  // With an empty list there is nothing to draw from; the check also keeps a range of zero from
  // random_below.
  if (kept == 0) return "";
  return dir + saving.name_list[random_below(static_cast<uint32_t>(kept))];
}

// ---------------------------------------------------------------------------
// AUTOEXEC.BAT

std::string smartdrv_name_of(const std::string& line) {
  // The search is for capitals, so the caller must pass the line in upper case.
  size_t at = line.find("SMARTDRV");
  if (at == std::string::npos) return "";
  // Finds the colon of the first drive path; the letter before it starts the result. In LH
  // C:\DOS\SMARTDRV.EXE the colon is at 4 and the name at 10, so 15 characters from position 3 are
  // taken, C:\DOS\SMARTDRV, and .EXE is added. The 8 is the length of the program's name.
  size_t drive = line.find(":\\");
  // The path is taken only when it leads up to the program's name.
  if (drive != std::string::npos && drive >= 1 && drive - 1 <= at)
    return line.substr(drive - 1, at + 8 - (drive - 1)) + ".EXE";
  return "SMARTDRV.EXE";
}

void detect_smartdrv() {
  saving.smartdrv_in_use = false;
  dosio::TextReader r;
  if (!dosio::open_text(r, kAutoexecFile)) return;
  std::string line;
  // The whole file is read, so with several matching lines the last one supplies the name.
  while (dosio::read_line(r, line, 255)) {
    std::string name = smartdrv_name_of(upcase_text(line));
    if (!name.empty()) {
      saving.smartdrv_in_use = true;
      saving.smartdrv_name = name;
    }
  }
  dosio::close_text(r);
}

// ---------------------------------------------------------------------------
// VORDALOG.TXT

std::vector<std::string> schedule_entries(const std::vector<std::string>& lines) {
  // Turns the lines of the schedule into entries sorted by time. A line starting with ## stands
  // for every hour: ##15 ABC gives 0015 ABC, 0115 ABC and so on to 2315 ABC. No more than 250
  // entries are made, even if the limit falls in the middle of such a group.
  std::vector<std::string> entries;
  for (const auto& full : lines) {
    if (entries.size() >= kScheduleEntries) break;
    std::string line = cut(full, 9);
    if (line.size() >= 2 && line[0] == '#' && line[1] == '#') {
      std::string rest = line.substr(2);
      for (int h = 0; h < 24 && entries.size() < kScheduleEntries; ++h)
        entries.push_back(number_text(h, 2) + rest);
      continue;
    }
    // Blank lines and lines whose first character sorts before '0', such as a space or a single #,
    // are not entries.
    if (line.empty() || static_cast<uint8_t>(line[0]) < '0') continue;
    entries.push_back(line);
  }
  // With a fixed four-digit HHMM in front, text order is time order. The stable sort keeps entries
  // of the same time in the order of the file.
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, 4) < b.substr(0, 4);
  });
  return entries;
}

namespace {

// HHMM of an entry; −1 when its first four characters are not digits.
int entry_time(const std::string& entry) {
  if (entry.size() < 4) return -1;
  int t = 0;
  for (int i = 0; i < 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(entry[i]))) return -1;
    t = 10 * t + (entry[i] - '0');
  }
  return t;
}

// Adds to a clock time in HHMM form: 2358 and 5 give 63 minutes, carried to 24:03 and returned as
// 3, which is 00:03. Only one hour is carried, so minutes must stay below 60.
int add_minutes(int hhmm, int minutes) {
  int h = hhmm / 100, m = hhmm % 100 + minutes;
  if (m >= 60) {
    m -= 60;
    ++h;
  }
  if (h == 24) h = 0;
  return 100 * h + m;
}

std::vector<std::string> current_schedule() {
  std::vector<std::string> entries;
  size_t count = 0;
  if (!read_schedule(&count)) return entries;
  // The entries are copied out, so a later use of the shared table does not change the caller's
  // list.
  for (size_t i = 0; i < count; ++i) entries.push_back(saving.name_list[i]);
  return entries;
}

int now_hhmm() {
  read_clock();
  // HHMM as a plain number, 1207 for 12:07, can be compared with the entry times but not
  // subtracted to get minutes.
  return core.clock_hour * 100 + core.clock_minute;
}

}  // namespace

// The window runs from two to five minutes after the entry's time, both ends included: 1200 covers
// 1202 to 1205. For 2356 it starts at 2358 and ends at 1, so 2359 and 0 both lie inside.
bool entry_window_contains(const std::string& entry, int now) {
  int t = entry_time(entry);
  if (t < 0) return false;
  int start = add_minutes(t, 2), end = add_minutes(t, 5);
  // A window that runs over midnight (entries from 23:55 on) still counts.
  if (start <= end) return start <= now && now <= end;
  return now >= start || now <= end;
}

bool read_schedule(size_t* count) {
  // Cleared before the file is opened, so a caller that gets false also sees a count of zero.
  if (count) *count = 0;
  std::vector<std::string> lines;
  dosio::TextReader r;
  if (!dosio::open_text(r, kScheduleFile)) return false;
  std::string line;
  size_t stored = 0;  // entries the lines read so far give
  // Counts with the same tests as schedule_entries in order to stop once the table would be full:
  // the eleventh ## line brings the count to 264 and ends the reading. A change to the line rules
  // has to be made in both places.
  while (stored < kScheduleEntries && dosio::read_line(r, line, 9)) {
    if (line.size() >= 2 && line[0] == '#' && line[1] == '#')
      stored += 24;
    else if (!line.empty() && static_cast<uint8_t>(line[0]) >= '0')
      ++stored;
    lines.push_back(line);
  }
  dosio::close_text(r);
  std::vector<std::string> entries = schedule_entries(lines);
  for (auto& e : saving.name_list) e = std::string(10, ' ');
  for (size_t i = 0; i < entries.size(); ++i) saving.name_list[i] = cut(entries[i], 13);
  if (count) *count = entries.size();
  // True means that the file could be read; it may still have given no entries, so callers need
  // the count as well.
  return true;
}

bool in_schedule_window() {
  const int W_ = W(), H_ = H();
  KeptArea kept = keep_area(W_ / 2, H_ - 40, W_ - 1, H_);
  std::vector<std::string> entries = current_schedule();
  bool inside = false;
  if (!entries.empty()) {
    int now = now_hhmm();
    for (const auto& e : entries) inside = inside || entry_window_contains(e, now);
  }
  restore_area(kept);
  return inside;
}

// The entries are sorted, so the first one at or after the present minute is the next. The search
// does not run on into the following day: after the last entry of the day the answer is the same
// text as for a missing file.
std::string next_schedule_entry() {
  std::vector<std::string> entries = current_schedule();
  if (entries.empty()) return "NO LOGFILE";
  int now = now_hhmm();
  for (const auto& e : entries) {
    int t = entry_time(e);
    if (t >= 0 && t >= now) return cut(e, 10);
  }
  return "NO LOGFILE";
}

}  // namespace vorda
