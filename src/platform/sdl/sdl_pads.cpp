// Game pads: SDL game controllers, numbered in the order they were connected.
//
// Controllers come and go while the game runs. A new one joins at the end of
// the list; when one is unplugged the ones after it move up, so the first
// controller still connected is always pad 0 (the one the game reads). Past
// MaxPads the rest wait unopened and are taken in when a place frees up.
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

struct OpenPad {
  SDL_GameController* controller;
  SDL_JoystickID id;
};

struct Pads {
  std::mutex mutex;           // guards the snapshot (read by any thread)
  std::vector<OpenPad> open;  // pump thread only
  plat::PadState snapshot[plat::MaxPads];
  int count = 0;
};

Pads& P() {
  static Pads pads;
  return pads;
}

void Add(int deviceIndex) {
  Pads& p = P();
  if (static_cast<int>(p.open.size()) >= plat::MaxPads) return;
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0) return;
  for (const OpenPad& pad : p.open)
    if (pad.id == id) return;  // already open (start-up sees it twice)
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) return;
  p.open.push_back(OpenPad{controller, id});
}

void Remove(SDL_JoystickID id) {
  Pads& p = P();
  for (size_t i = 0; i < p.open.size(); ++i) {
    if (p.open[i].id != id) continue;
    SDL_GameControllerClose(p.open[i].controller);
    p.open.erase(p.open.begin() + static_cast<std::ptrdiff_t>(i));
    sdlb::PadsOpenConnected();  // one waiting beyond MaxPads may now fit
    return;
  }
}

}  // namespace

namespace sdlb {

void PadsOpenConnected() {
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) Add(i);
}

void PadsHandleEvent(const SDL_Event& event) {
  if (event.type == SDL_CONTROLLERDEVICEADDED)
    Add(event.cdevice.which);  // a device index
  else if (event.type == SDL_CONTROLLERDEVICEREMOVED)
    Remove(event.cdevice.which);  // an instance id
}

void PadsSnapshot() {
  Pads& p = P();
  plat::PadState states[plat::MaxPads];
  int count = static_cast<int>(p.open.size());
  for (int i = 0; i < count; ++i) {
    SDL_GameController* c = p.open[static_cast<size_t>(i)].controller;
    states[i].axisX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    states[i].axisY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    uint32_t buttons = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b)
      if (SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b))) buttons |= 1u << b;
    states[i].buttons = buttons;
  }
  std::lock_guard<std::mutex> lock(p.mutex);
  for (int i = 0; i < plat::MaxPads; ++i) p.snapshot[i] = i < count ? states[i] : plat::PadState{};
  p.count = count;
}

void PadsCloseAll() {
  Pads& p = P();
  for (const OpenPad& pad : p.open) SDL_GameControllerClose(pad.controller);
  p.open.clear();
  std::lock_guard<std::mutex> lock(p.mutex);
  for (auto& s : p.snapshot) s = plat::PadState{};
  p.count = 0;
}

}  // namespace sdlb

namespace plat {

int PadCount() {
  Pads& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.count;
}

bool PadRead(int index, PadState* state) {
  Pads& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!state || index < 0 || index >= p.count) return false;
  *state = p.snapshot[index];
  return true;
}

}  // namespace plat
