// The window: SDL key events become BIOS keys, closing it winds the program
// down. SDL's dummy video driver stands in for a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/host.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/textscreen.h"

namespace {

// Each test builds its options with windowed(), hands host::run a lambda that plays the program,
// and checks the code run returns. The driver variable is set before each test body, so it is in
// place when run starts, and it is removed again afterwards.
class Window : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }
  static host::Options windowed() {
    host::Options o;
    o.program = "TEST";
    o.fast = false;
    return o;
  }
};

// A key press as SDL reports it: down, the text it makes (if any), up.
void press(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod, const char* text) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
  // Keys that make no characters, such as F1 or Ctrl+A, pass null and push only the down and up
  // events. Where there is text, its event sits between the two.
  if (text) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    SDL_strlcpy(t.text.text, text, sizeof t.text.text);
    SDL_PushEvent(&t);
  }
  // The same struct is pushed again, so the release carries the scancode, symbol and modifiers of
  // the press.
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

}  // namespace

TEST_F(Window, KeyEventsBecomeBiosKeys) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    Uint16 mod;
    const char* text;  // the text event the key makes, if any
    // Character first, then scan code. Keypad 8 gives {'8', 0x48} with Num Lock and {0, 0x48}
    // without. The æ arrives as two UTF-8 bytes and must come out as the single code page 437 byte
    // 0x91, with the scan code of the physical key.
    pc::KeyPair want;
  } cases[] = {
      {SDL_SCANCODE_F1, SDLK_F1, 0, nullptr, {0, 0x3B}},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_LSHIFT, nullptr, {0, 0x5D}},
      {SDL_SCANCODE_F7, SDLK_F7, KMOD_LCTRL, nullptr, {0, 0x64}},
      {SDL_SCANCODE_UP, SDLK_UP, 0, nullptr, {0xE0, 0x48}},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8", {'8', 0x48}},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, nullptr, {0, 0x48}},
      {SDL_SCANCODE_I, SDLK_i, KMOD_LALT, nullptr, {0, 0x17}},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, nullptr, {0x01, 0x1E}},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " ", {' ', 0x39}},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, nullptr, {0x0D, 0x1C}},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, "\xC3\xA6", {0x91, 0x27}},  // æ on a Danish layout
      {SDL_SCANCODE_Q, SDLK_q, KMOD_LSHIFT, "Q", {'Q', 0x10}},
  };
  std::vector<pc::KeyPair> got;
  int code = host::run(windowed(), nullptr, [&] {
    for (const auto& c : cases) {
      // Pushed events do not change SDL's own modifier state, so it is set here to agree with the
      // event. A row with 0 clears what the row before left.
      SDL_SetModState(static_cast<SDL_Keymod>(c.mod));
      press(c.sc, c.sym, c.mod, c.text);
      // One read per press keeps got[i] in step with cases[i].
      got.push_back(pc::read_key_extended());
    }
    pc::delay(50);  // nothing more may come: each key press made one key
    return pc::key_waiting() ? 1 : 0;
  });
  EXPECT_EQ(code, 0) << "a key press made more than one key";
  // Fatal on a mismatch, because the loop below indexes cases by got's size.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], cases[i].want) << "case " << i << ": got " << int(got[i].ch) << "/"
                                     << int(got[i].scan);
}

TEST_F(Window, ClosingTheWindowFeedsEscUntilTheProgramEnds) {
  int escapes = 0;
  int code = host::run(windowed(), nullptr, [&] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // A program with a menu two levels deep needs two Esc keys to leave.
    while (escapes < 2)
      if (pc::read_key_extended() == pc::KeyPair{0x1B, 0x01}) ++escapes;
    // A program that leaves by itself keeps its own exit code, unlike the one in the next test.
    return 4;
  });
  EXPECT_EQ(code, 4);
  EXPECT_EQ(escapes, 2);
}

TEST_F(Window, AProgramThatIgnoresTheCloseIsEndedAfterAWhile) {
  auto start = std::chrono::steady_clock::now();
  int code = host::run(windowed(), nullptr, [&] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The loop has no exit of its own, so run has to end the program from within this call. The
    // expected code is therefore 0, not 9.
    for (;;) pc::delay(10);
    return 9;
  });
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, 0);
  EXPECT_GT(waited, 2.0);
  EXPECT_LT(waited, 10.0);
}

TEST_F(Window, AMessageTheProgramEndedWithStaysUntilAKey) {
  auto seconds_of = [](const std::function<void()>& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Declared outside the lambda because the thread must outlive the program: it presses the key
  // 600 ms after starting, when the program has already returned.
  std::thread presser;
  ::testing::internal::CaptureStderr();
  const double held = seconds_of([&] {
    EXPECT_EQ(host::run(windowed(), nullptr, [&] {
                pc::text::write("Please run setup first !!!!");
                presser = std::thread([] {
                  std::this_thread::sleep_for(std::chrono::milliseconds(600));
                  press(SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " ");
                });
                return 0;
              }),
              0);
  });
  presser.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Please run setup first !!!!\n");
  // The key comes no sooner than 0.6 s, so a window that waits for it passes 0.5, while one that
  // closes at once stays far below.
  EXPECT_GT(held, 0.5) << "the window closed before the message could be read";
  // An empty screen at the end (a normal shutdown) closes at once.
  const double closed = seconds_of([&] {
    host::run(windowed(), nullptr, [] {
      pc::text::clrscr();
      return 0;
    });
  });
  EXPECT_LT(closed, 0.5);
}

TEST(WindowWithoutDisplay, TheRunSaysSoAndGoesOnHeadless) {
  // Nothing chosen and nothing to show a window on.
  struct Saved {
    const char* name;
    std::string value;
    // Tells a variable that was unset from one set to an empty string, so that only those that
    // existed are put back.
    bool had;
  } saved[] = {{"SDL_VIDEODRIVER", "", false}, {"DISPLAY", "", false}, {"WAYLAND_DISPLAY", "", false}};
  for (auto& s : saved) {
    const char* v = std::getenv(s.name);
    s.had = v != nullptr;
    if (v) s.value = v;
    unsetenv(s.name);
  }
  host::Options o;
  o.program = "TEST";
  o.fast = true;
  ::testing::internal::CaptureStderr();
  // Headless, a program polling the keyboard ends five clock seconds in.
  const int code = host::run(o, nullptr, [] {
    for (;;) pc::delay(10);
    return 3;
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Restored before the skip and the checks, so that later tests find the environment as it was.
  for (const auto& s : saved)
    if (s.had) setenv(s.name, s.value.c_str(), 1);
  if (err.empty()) GTEST_SKIP() << "this machine has a console display";
  EXPECT_EQ(code, 0);
  EXPECT_NE(err.find("TEST: no display"), std::string::npos) << err;
  EXPECT_NE(err.find("running without a window, as with --headless"), std::string::npos) << err;
  // Exactly one newline means both phrases stand on a single line and nothing else was reported.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
