// The setup program's files, menu and graphics test.
#include <algorithm>
#include <vector>

#include "core/screen.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/shipped.h"
#include "pc/textscreen.h"
#include "setup/setup.h"

namespace vorset {

namespace tx = pc::text;

// Labels are held in 26 characters; the spare row's is cut to that.
const char* const delay_text[16] = {
    "FAX 480 LPM ...........:  ", "FAX 360 LPM ...........:  ", "FAX 240 LPM ...........:  ",
    "FAX 120 LPM ...........:  ", "FAX  90 LPM ...........:  ", "FAX  60 LPM ...........:  ",
    "GEOSTATIONARY 240 LPM..:  ", "ORBIT SATELLIT 120 LPM.:  ", "COL-SSTV M1A    114 Sec:  ",
    "........................: ", "COL-SSTV M1S    114 Sec:  ", "COL-SSTV S1S    110 Sec:  ",
    "COL-SSTV WR ... 180 Sec:  ", "COL-SSTV DX     269 Sec:  ", "B/W-SSTV ......   8 Sec:  ",
    "B/W-SSTV.......  32 Sec:  "};

void slet() { setup.cfg = vorda::setup_defaults(); }

void fresh_station(vorda::Config& c) {
  c.modemtype = 1;
  c.Base = 0x378;
  for (int row = 1; row <= 16; ++row) c.delay(5, row) = 1;
  // The satellites' subcarrier wants the AM detector, on input 3 by default.
  c.delay(5, 7) = 3;
  c.delay(5, 8) = 3;
  for (int row = 1; row <= 6; ++row) {
    c.delay(1, row) = 300;
    c.delay(2, row) = 450;
    c.delay(3, row) = 300;
    c.delay(4, row) = 450;
  }
  // Row 7's other columns are switches (beep, autosave, milling): left off.
  c.delay(1, 7) = 300;
  // RX timer offsets that bring the colour SSTV line clocks to the
  // published line times, so that a standard picture comes out straight
  // also with the line tracking off: S1 8 x 63868 counts = 428.2215 ms
  // (428.22 ms published; 63866 alone gives 428.208 ms, 3 ms or 7 pixels
  // over a picture), SC2-180 14 x 60599 counts = 711.028 ms (711.0225 ms;
  // 60600 gives 711.039 ms, 6 pixels). M1 and DX are right as they are.
  c.delay(7, 12) = 2;
  c.delay(7, 13) = -1;
  // Start where most first pictures come from: colour SSTV, Martin M1, with
  // the mode detection on, so a recording or the radio shows a picture
  // without a key first (mode 0 has no screen and only waits for keys).
  c.startMenu = 27;
  c.autostartflag = 1;
  c.bgidriver = kFreshDriver;
  c.Grafmode = 4;
  c.graftype = 0;  // the first of the sorted driver list
}

bool install_fresh_driver() {
  setup.fresh_driver = false;
  const std::string target = std::string(kFreshDriver) + ".BGI";
  if (pc::dos::exists(target)) return true;
  const int rc = pc::shipped::copy_driver(kFreshDriverFile, target);
  if (rc == 0) return true;
  if (rc != 2) pc::dos::runtime_error(rc);
  display(0, 14, std::string("The graphics driver ") + kFreshDriverFile +
                     " was not found: copy it here as " + target);
  pc::delay(3000);
  return false;
}

bool load_opsaetning() {
  if (!pc::dos::exists(vorda::kConfigFileName) && pc::dos::exists(kOldConfigName)) {
    int rc = pc::dos::rename(kOldConfigName, vorda::kConfigFileName);
    if (rc != 0) pc::dos::runtime_error(rc);
  }
  vorda::Config c = setup.cfg;
  bool found = vorda::load_config_file(vorda::kConfigFileName, c);
  if (found) setup.cfg = c;
  setup.driver_file_name = setup.cfg.bgidriver;
  for (int row = 1; row <= 16; ++row)
    if (setup.cfg.delay(5, row) == vorda::kEmptyCell) setup.cfg.delay(5, row) = 0;
  return found;
}

void hoved() {
  tx::clrscr();
  tx::gotoxy(30, 1);
  tx::write(std::string(kTitleProgram) + " SETUP PROGRAM");
}

void save() {
  hoved();
  tx::gotoxy(30, 12);
  tx::write("SAVER SETUPDATA");
  vorda::save_config_file(vorda::kConfigFileName, setup.cfg);
  if (setup.fresh_driver && setup.cfg.bgidriver == kFreshDriver) install_fresh_driver();
  if (setup.fresh_guides) {
    setup.fresh_guides = false;
    // The station runs without its guide ("?" then does nothing), so a
    // failed copy is said but does not stop the setup.
    if (const int rc = pc::shipped::copy_missing_guides(); rc != 0) {
      display(0, 14, "The user guide (VORDADOC.*) could not be copied here: DOS error " +
                         std::to_string(rc));
      pc::delay(3000);
    }
  }
}

char slut_oversigt() {
  if (!setup.changes_pending) return 'N';
  tx::gotoxy(25, 12);
  tx::write("Save setup  Y/N    Y");
  tx::write(bss(1));
  for (;;) {
    LaesTast();
    const uint8_t c = setup.key_ch;
    if (c == 13) return 'Y';
    if (c != 0 && std::string("jJnNyY").find(static_cast<char>(c)) != std::string::npos) {
      // Danish j means yes.
      return (c == 'n' || c == 'N') ? 'N' : 'Y';
    }
  }
}

std::vector<std::string> lavdir(const std::string& path) {
  std::vector<std::string> created;
  std::string p = path;
  while (!p.empty() && (p.back() == '\\' || p.back() == ' ')) p.pop_back();
  if (p.empty() || p.find('*') != std::string::npos) return created;
  auto make = [&](const std::string& dir) {
    if (pc::dos::make_directory(dir) != 0) return;  // already there, or no such drive
    created.push_back(dir);
    tx::gotoxy(1, 25);
    tx::write("CREATED: " + dir);
    pc::delay(500);
  };
  // Nothing to create for the drive and its root.
  size_t from = (p.size() >= 2 && p[1] == ':') ? 2 : 0;
  if (from < p.size() && p[from] == '\\') ++from;
  for (size_t i = from; i < p.size(); ++i)
    if (p[i] == '\\' && i > from) make(p.substr(0, i));
  make(p);
  return created;
}

void move_BGI_fil(const std::string& source, const std::string& target) {
  int in = -1, out = -1;
  int rc = pc::dos::open(source, pc::dos::OpenMode::read, in);
  if (rc != 0) pc::dos::runtime_error(rc);
  rc = pc::dos::create(target, out);
  if (rc != 0) pc::dos::runtime_error(rc);
  std::vector<uint8_t> block(2048);
  for (;;) {
    uint32_t got = 0, put = 0;
    rc = pc::dos::read(in, block.data(), static_cast<uint32_t>(block.size()), got);
    if (rc != 0) pc::dos::runtime_error(rc);
    if (got > 0) {
      rc = pc::dos::write(out, block.data(), got, put);
      if (rc != 0) pc::dos::runtime_error(rc);
      if (put != got) pc::dos::runtime_error(101);
    }
    if (got < block.size()) break;
  }
  pc::dos::close(in);
  rc = pc::dos::close(out);
  if (rc != 0) pc::dos::runtime_error(rc);
}

std::vector<std::string> find_driver_files() {
  std::vector<std::string> names;
  pc::dos::SearchRec rec;
  for (int rc = pc::dos::find_first("*.B*", 0, rec); rc == 0 && names.size() < kMaxDrivers;
       rc = pc::dos::find_next(rec)) {
    const std::string& n = rec.name;
    if (n.find(".B") == std::string::npos) continue;
    if (n.find(".BGI") != std::string::npos || n.find(".BMP") != std::string::npos ||
        n.find(".BAT") != std::string::npos)
      continue;
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool g_init(int driver, int mode) {
  const vorda::Config& c = setup.cfg;
  if (c.graftype >= 100)
    pc::bios_card_call(c.int_init_reg_ah, c.int_init_reg_al, c.int_init_reg_bh,
                       c.int_init_reg_bl);
  int code = driver;
  if (driver >= 0) {
    pc::graph::start(driver, mode);
    code = pc::graph::result();
  }
  if (code != pc::graph::grOk) {
    tx::clrscr();
    tx::gotoxy(1, 11);
    tx::write("Graphic error: " + pc::graph::error_text(code));
    tx::write_char(7);
    pc::delay(5000);
    return false;
  }
  pc::graph::clear_device();
  setup.max_colour = pc::graph::max_colour();
  setup.maxx = pc::graph::max_x();
  setup.maxy = pc::graph::max_y();
  // The colour helpers of the station pass colours on by the screen's depth.
  vorda::screen.max_colour = setup.max_colour;
  vorda::screen.maxx = setup.maxx;
  vorda::screen.maxy = setup.maxy;
  return true;
}

void g_exit() {
  pc::graph::close();
  pc::bios_set_video_mode(3);
  tx::textcolor(tx::White);
  tx::textbackground(tx::Black);
  tx::clrscr();
}

namespace {

void draw_test_picture() {
  namespace g = pc::graph;
  for (int i = 0; i < 32; ++i) {
    g::set_fill_style(1, vorda::RealFillColor(static_cast<uint16_t>(1057 * i)));
    g::bar(20 * i, 0, 20 * i + 20, 479);
  }
  for (int j = 0; j <= 310; ++j) {
    if (pc::key_waiting()) break;
    const int b = j > 154 ? j / 5 - 31 : 31 - j / 5;
    for (int i = 0; i <= 465; ++i) {
      const uint16_t v = vorda::rgb15(static_cast<uint16_t>(i / 15), static_cast<uint16_t>(j / 10),
                                      static_cast<uint16_t>(b));
      g::put_pixel(88 + i, 85 + j, vorda::RealColor(v));
    }
  }
  const int mx = setup.maxx, my = setup.maxy;
  g::set_colour(vorda::RealDrawColor(vorda::kWhite));
  g::circle(60, 60, 50);
  g::circle(60, my - 60, 50);
  g::set_colour(vorda::RealDrawColor(7));
  g::circle(mx - 60, 60, 50);
  g::circle(mx - 60, my - 60, 50);
  g::set_colour(vorda::RealDrawColor(vorda::kWhite));
  g::set_text_justify(g::center_text, g::top_text);
  g::set_text_style(g::triplex_font, g::horiz_dir, 6);
  g::out_text_xy(mx / 2, 10, kTitleProgram);
  g::set_text_style(g::default_font, g::horiz_dir, 1);
  g::out_text_xy(mx / 2, my - 50, "Graphicmode is: " + std::to_string(setup.cfg.Grafmode));
  g::out_text_xy(mx / 2, my - 30, "BGI driver is: " + setup.driver_file_name);
  g::out_text_xy(mx / 2, my - 10, "Press any key to continue");
}

}  // namespace

void videotest() {
  tx::clrscr();
  display(0, 5, "G R A P H I C S   T E S T");
  display(0, 8, "For safety's sake save your changes!!");
  display(0, 9, "This test can cause program breakdown");
  if (slut_oversigt() == 'Y') {
    save();
    setup.changes_pending = false;
  }
  if (setup.fresh_driver && setup.cfg.bgidriver == kFreshDriver) install_fresh_driver();
  const int driver = vorda::register_driver(setup.cfg.bgidriver);
  if (g_init(driver, setup.cfg.Grafmode)) {
    draw_test_picture();
    LaesTast();
  }
  g_exit();
  tx::textcolor(tx::White);
  tx::textbackground(tx::Blue);
}

void menu() {
  static const char* const items[10] = {
      "  1: Set start/stop tones and timeroffset",
      "  2: Set AT-bus speed",
      "  3: Set interface type and port for interface",
      "  4: Set path for RX/TX catalog",
      "  5: Set call and call option",
      "  6: Set default",
      "  7: Set videocard type and driver",
      "  8: Testing videocard",
      "  9: Save setup",
      "Esc: EXIT"};
  std::string title = " S E T U P    F O R     ";
  for (const char* p = kTitleProgram; *p; ++p) title += std::string(1, *p) + " ";
  for (;;) {
    tx::clrscr();
    display(0, 3, title);
    for (int i = 0; i < 10; ++i) {
      tx::gotoxy(20, 7 + i);
      tx::write(items[i]);
    }
    tx::gotoxy(20, 19);
    tx::write("Select: ");
    LaesTast();
    const uint8_t c = setup.key_ch;
    if (c == 27) break;
    switch (c) {
      case '1': indtast_speed_menu(); indtast_speed(); break;
      case '2': indtast_bus_speed(); break;
      case '3': indtast_port(); break;
      case '4': indtast_path(); break;
      case '5': indtast_call(); break;
      case '6': indtast_default(); break;
      case '7': indtast_videocard_and_BGIdriver(); break;
      case '8': videotest(); break;
      case '9':
        tx::clrscr();
        if (slut_oversigt() == 'Y') save();
        setup.changes_pending = false;
        break;
      default: break;
    }
    if (c >= '1' && c <= '7') setup.changes_pending = true;
  }
  tx::clrscr();
  if (slut_oversigt() == 'Y') save();
}

int vorset53_main() {
  setup.reset();
  tx::clrscr();
  tx::textcolor(tx::White);
  tx::textbackground(tx::Blue);
  slet();
  // Without a file the defaults have never been written: count them as a
  // change so that "Save setup" and the question at the end offer to save.
  const bool found = load_opsaetning();
  if (!found) {
    fresh_station(setup.cfg);
    setup.fresh_driver = true;
    setup.fresh_guides = true;
    setup.driver_file_name = kFreshDriverFile;
    setup.driver_extension = "B4";
  }
  setup.changes_pending = !found;
  menu();
  tx::clrscr();
  tx::textcolor(tx::LightGray);
  tx::textbackground(tx::Black);
  tx::clrscr();
  return 0;
}

}  // namespace vorset
