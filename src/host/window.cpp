#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "host/internal.h"
#include "pc/bios.h"
#include "pc/clock.h"

namespace host::detail {

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint64_t kFrameMs = 1000 / 60 + 1;
// After the window is closed: an Esc every so often until the program has
// wound itself down, and an end by force after a while.
constexpr uint64_t kEscIntervalMs = 150;
constexpr uint64_t kCloseGraceMs = 4000;
constexpr uint64_t kTextBlinkMs = 267, kCursorBlinkMs = 133;

uint8_t bios_flags(SDL_Keymod mod) {
  uint8_t f = 0;
  if (mod & KMOD_RSHIFT) f |= 0x01;
  if (mod & KMOD_LSHIFT) f |= 0x02;
  if (mod & KMOD_CTRL) f |= 0x04;
  if (mod & KMOD_ALT) f |= 0x08;
  if (mod & KMOD_SCROLL) f |= 0x10;
  if (mod & KMOD_NUM) f |= 0x20;
  if (mod & KMOD_CAPS) f |= 0x40;
  return f;
}

bool push_named(const std::vector<std::string>& names, bool numlock) {
  for (const auto& n : names)
    if (auto k = pc::key_pair_for(n, numlock)) {
      pc::push_key(*k);
      return true;
    }
  return false;
}

// The BIOS key names a key press may go by, most specific first.
std::vector<std::string> key_names(const SDL_Keysym& key) {
  const bool alt = key.mod & KMOD_LALT;  // right Alt is AltGr on most layouts: it makes text
  const bool ctrl = key.mod & KMOD_CTRL;
  const bool shift = key.mod & KMOD_SHIFT;
  const std::string prefix = alt ? "Alt+" : ctrl ? "Ctrl+" : shift ? "Shift+" : "";
  auto with = [&](const std::string& n) {
    std::vector<std::string> v;
    if (!prefix.empty()) v.push_back(prefix + n);
    v.push_back(n);
    return v;
  };
  const SDL_Scancode sc = key.scancode;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return with("F" + std::to_string(sc - SDL_SCANCODE_F1 + 1));
  struct Named {
    SDL_Scancode sc;
    const char* name;
  };
  static constexpr Named kGray[] = {
      {SDL_SCANCODE_UP, "Up"},         {SDL_SCANCODE_DOWN, "Down"},
      {SDL_SCANCODE_LEFT, "Left"},     {SDL_SCANCODE_RIGHT, "Right"},
      {SDL_SCANCODE_HOME, "Home"},     {SDL_SCANCODE_END, "End"},
      {SDL_SCANCODE_PAGEUP, "PgUp"},   {SDL_SCANCODE_PAGEDOWN, "PgDn"},
      {SDL_SCANCODE_INSERT, "Ins"},    {SDL_SCANCODE_DELETE, "Del"}};
  for (const auto& g : kGray)
    if (g.sc == sc) {
      auto v = with(std::string("Gray") + g.name);
      auto plain = with(g.name);
      v.insert(v.end(), plain.begin(), plain.end());
      return v;
    }
  static constexpr Named kPad[] = {
      {SDL_SCANCODE_KP_0, "KP0"},      {SDL_SCANCODE_KP_1, "KP1"},
      {SDL_SCANCODE_KP_2, "KP2"},      {SDL_SCANCODE_KP_3, "KP3"},
      {SDL_SCANCODE_KP_4, "KP4"},      {SDL_SCANCODE_KP_5, "KP5"},
      {SDL_SCANCODE_KP_6, "KP6"},      {SDL_SCANCODE_KP_7, "KP7"},
      {SDL_SCANCODE_KP_8, "KP8"},      {SDL_SCANCODE_KP_9, "KP9"},
      {SDL_SCANCODE_KP_PERIOD, "KP."}, {SDL_SCANCODE_KP_PLUS, "KP+"},
      {SDL_SCANCODE_KP_MINUS, "KP-"},  {SDL_SCANCODE_KP_MULTIPLY, "KP*"},
      {SDL_SCANCODE_KP_DIVIDE, "KP/"}, {SDL_SCANCODE_KP_ENTER, "KPEnter"}};
  for (const auto& p : kPad)
    if (p.sc == sc) {
      auto v = with(p.name);
      if (sc == SDL_SCANCODE_KP_ENTER) v.push_back("Enter");
      if (sc == SDL_SCANCODE_KP_PLUS) v.push_back("+");
      if (sc == SDL_SCANCODE_KP_MINUS) v.push_back("-");
      if (sc == SDL_SCANCODE_KP_MULTIPLY) v.push_back("*");
      if (sc == SDL_SCANCODE_KP_DIVIDE) v.push_back("/");
      return v;
    }
  switch (sc) {
    case SDL_SCANCODE_RETURN: return with("Enter");
    case SDL_SCANCODE_ESCAPE: return with("Esc");
    case SDL_SCANCODE_TAB: return with("Tab");
    case SDL_SCANCODE_BACKSPACE: {
      auto v = with("Backspace");
      auto bs = with("BS");
      v.insert(v.end(), bs.begin(), bs.end());
      return v;
    }
    case SDL_SCANCODE_SPACE: return with("Space");
    default: break;
  }
  // Letters and digits with Ctrl or Alt make no text; they have names of their own.
  if (alt || ctrl) {
    SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z)
      return {prefix + static_cast<char>('A' + (k - SDLK_a)),
              prefix + static_cast<char>('a' + (k - SDLK_a))};
    if (k >= SDLK_0 && k <= SDLK_9) return {prefix + static_cast<char>('0' + (k - SDLK_0))};
    if (k == SDLK_MINUS || k == SDLK_EQUALS || k == SDLK_LEFTBRACKET ||
        k == SDLK_RIGHTBRACKET || k == SDLK_BACKSLASH)
      return {prefix + static_cast<char>(k)};
  }
  return {};
}

bool is_modifier(SDL_Scancode sc) {
  return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_NUMLOCKCLEAR ||
         sc == SDL_SCANCODE_CAPSLOCK || sc == SDL_SCANCODE_SCROLLLOCK || sc == SDL_SCANCODE_MODE;
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool video_started = false;
  uint64_t last_present = 0;
  bool presented = false;
  bool closing = false;
  uint64_t close_started = 0, last_esc = 0;
  bool skip_text = false;
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0);

  void key_down(const SDL_KeyboardEvent& e) {
    if (is_modifier(e.keysym.scancode)) return;
    bool numlock = SDL_GetModState() & KMOD_NUM;
    auto names = key_names(e.keysym);
    if (names.empty()) {
      skip_text = false;  // its text event brings the character
      return;
    }
    if (push_named(names, numlock)) skip_text = true;
  }

  void text_input(const char* text) {
    if (skip_text) return;  // the key was already taken by its name
    bool numlock = SDL_GetModState() & KMOD_NUM;
    std::string s(text);
    for (size_t i = 0; i < s.size();) {
      auto c = static_cast<unsigned char>(s[i]);
      size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      n = std::min(n, s.size() - i);
      push_named({s.substr(i, n)}, numlock);
      i += n;
    }
  }
};

Window::Window() = default;
Window::~Window() { close(); }

namespace {

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The video drivers that show a window to someone: a Wayland or X display
// when one is named, else the console's. SDL's own fall-back (an offscreen
// surface nobody sees) is no window; a driver the user asked for by name
// (SDL_VIDEODRIVER, dummy in the tests) is taken as asked.
std::string display_drivers() {
  std::string list;
  if (set("WAYLAND_DISPLAY")) list += "wayland,";
  if (set("DISPLAY")) list += "x11,";
  return list + "KMSDRM";
}

}  // namespace

WindowOutcome Window::open(const std::string& title, int scale, std::string& error) {
  impl_ = std::make_unique<Impl>();
  const bool chosen = set("SDL_VIDEODRIVER");
  if (!chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, display_drivers().c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    impl_.reset();
    if (!chosen) {
      error = set("DISPLAY") || set("WAYLAND_DISPLAY")
                  ? std::string("no display could be opened (") + SDL_GetError() + ")"
                  : std::string("no display (DISPLAY is not set)");
      return WindowOutcome::no_display;
    }
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); use --headless to run without a display";
    return WindowOutcome::failed;
  }
  impl_->video_started = true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   kWidth * scale, kHeight * scale, 0);
  if (impl_->window) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, 0);
  if (impl_->renderer)
    impl_->texture = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (!impl_->texture) {
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); use --headless to run without a display";
    close();
    return WindowOutcome::failed;
  }
  SDL_StartTextInput();
  pc::set_shift_flags(bios_flags(SDL_GetModState()));
  present();
  return WindowOutcome::open;
}

bool Window::closed() const { return impl_ && impl_->closing; }

void Window::hold_until_key() {
  if (!impl_ || !impl_->texture) return;
  SDL_SetWindowTitle(impl_->window,
                     (std::string(SDL_GetWindowTitle(impl_->window)) + " - press a key to close").c_str());
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN ||
          (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
        return;
    }
    present();
    SDL_Delay(20);
  }
}

void Window::present() {
  if (!impl_ || !impl_->texture) return;
  uint64_t now = SDL_GetTicks64();
  Picture p = screen_picture((now / kTextBlinkMs) % 2 == 0, (now / kCursorBlinkMs) % 2 == 0);
  auto& f = impl_->frame;
  std::fill(f.begin(), f.end(), 0);
  // The text screen's 400 lines sit in the middle of the 480, as a VGA
  // monitor centres them.
  int top = (kHeight - p.height) / 2;
  for (int y = 0; y < p.height && y + top < kHeight; ++y)
    for (int x = 0; x < std::min(p.width, kWidth); ++x)
      f[size_t(y + top) * kWidth + x] = 0xFF000000u | p.rgb[size_t(y) * p.width + x];
  SDL_UpdateTexture(impl_->texture, nullptr, f.data(), kWidth * 4);
  SDL_RenderClear(impl_->renderer);
  SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, nullptr);
  SDL_RenderPresent(impl_->renderer);
  impl_->last_present = now;
  impl_->presented = true;
}

void Window::service() {
  if (!impl_ || !impl_->texture) return;
  Impl& w = *impl_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        if (!w.closing) {
          w.closing = true;
          w.close_started = SDL_GetTicks64();
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && !w.closing) {
          w.closing = true;
          w.close_started = SDL_GetTicks64();
        }
        break;
      case SDL_KEYDOWN:
        pc::set_shift_flags(bios_flags(static_cast<SDL_Keymod>(e.key.keysym.mod)));
        if (!w.closing) w.key_down(e.key);
        break;
      case SDL_KEYUP:
        pc::set_shift_flags(bios_flags(static_cast<SDL_Keymod>(e.key.keysym.mod)));
        if (!is_modifier(e.key.keysym.scancode)) w.skip_text = false;
        break;
      case SDL_TEXTINPUT:
        if (!w.closing) w.text_input(e.text.text);
        break;
      default: break;
    }
  }
  uint64_t now = SDL_GetTicks64();
  if (w.closing) {
    if (now - w.last_esc >= kEscIntervalMs) {
      if (auto esc = pc::key_pair_for("Esc", false)) pc::push_key(*esc);
      w.last_esc = now;
    }
    if (now - w.close_started >= kCloseGraceMs) {
      present();
      pc::halt(0);
    }
  }
  if (now - w.last_present >= kFrameMs) present();
}

void Window::close() {
  if (!impl_) return;
  SDL_StopTextInput();
  if (impl_->texture) SDL_DestroyTexture(impl_->texture);
  if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  if (impl_->video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  impl_.reset();
}

}  // namespace host::detail
