// PlatGamepad.cpp: game controllers through SDL's game-controller interface, in the order they appear.
#include "Platform/Gamepad/PlatGamepad.h"

#include "Base/Rtl/Log.h"
#include "Platform/Library/PlatSdl.h"

#include <atomic>
#include <mutex>

namespace {

// Reads SDL game controllers by fixed number and translates their buttons and axes into
// PlatGamepadRaw. Load has to succeed before GetState reports anything; from then on GetState with
// a valid index first runs Refresh, which opens and closes controllers, then polls the one asked
// for. A mutex covers the controller table and the loaded flag, since calls come from more than
// one thread. PlatGamepadGet hands out this back end unless PlatGamepadSetFake has put another in
// its place.
class CPlatGamepadSdl final : public CPlatGamepadBackEnd {
public:
    bool Load() override;
    unsigned GetState(unsigned index, PlatGamepadRaw* state) override;
    void Unload() override;

private:
    void Refresh();

    // Why: the game thread and the login connection's completion both read controllers.
    std::mutex m_lock;
    bool m_loaded = false;
    // The index is the controller number; null marks a free one. A connected controller keeps its
    // number when a lower one is unplugged.
    SDL_GameController* m_pads[PLAT_GAMEPADS] = {};
};

CPlatGamepadSdl s_system;
std::atomic<CPlatGamepadBackEnd*> s_fake{nullptr};

bool CPlatGamepadSdl::Load() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_loaded) return true;
    const PlatSdlApi* sdl = PlatSdlLoad();
    if (!sdl) return false;
    // Has to be set before SDL starts, or SDL would install its own handlers for interrupt and
    // termination signals.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        LogMsg(LOG_ERROR, "PlatGamepad: no game-controller support (%s); no controller is read",
               sdl->SDL_GetError());
        return false;
    }
    m_loaded = true;
    return true;
}

// Drops controllers that went away and gives new ones the lowest free number.
void CPlatGamepadSdl::Refresh() {
    // Brings controller state up to date without an event loop; the caller holds m_lock.
    PlatSdl().SDL_GameControllerUpdate();
    for (SDL_GameController*& pad : m_pads) {
        if (pad && !PlatSdl().SDL_GameControllerGetAttached(pad)) {
            PlatSdl().SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
    const int devices = PlatSdl().SDL_NumJoysticks();
    for (int device = 0; device < devices; ++device) {
        if (!PlatSdl().SDL_IsGameController(device)) continue;
        // Device indexes shift as controllers come and go, so open ones are recognised by instance
        // id.
        const SDL_JoystickID id = PlatSdl().SDL_JoystickGetDeviceInstanceID(device);
        bool known = false;
        for (SDL_GameController* pad : m_pads)
            if (pad && PlatSdl().SDL_JoystickInstanceID(PlatSdl().SDL_GameControllerGetJoystick(pad)) == id)
                known = true;
        if (known) continue;
        for (SDL_GameController*& pad : m_pads) {
            if (pad) continue;
            // A failed open leaves null, so the number stays free and the next Refresh tries
            // again. With every number taken the device is not opened.
            pad = PlatSdl().SDL_GameControllerOpen(device);
            break;
        }
    }
}

int16_t FlipAxis(int16_t value) {
    // Why: SDL's y axes grow downwards; -(-32768) does not fit, so it saturates.
    return value == -32768 ? 32767 : (int16_t)-value;
}

// SDL reports triggers as 0 to 32767; dropping seven bits gives 0 to 255: 16384 becomes 128, 32767
// becomes 255.
uint8_t Trigger(int16_t value) {
    return value <= 0 ? 0 : (uint8_t)(value >> 7);
}

unsigned CPlatGamepadSdl::GetState(unsigned index, PlatGamepadRaw* state) {
    std::lock_guard<std::mutex> hold(m_lock);
    // A nonzero answer leaves *state untouched.
    if (!m_loaded || index >= PLAT_GAMEPADS) return 1;
    Refresh();
    SDL_GameController* pad = m_pads[index];
    if (!pad) return 1;
    static const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } s_buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    };
    PlatGamepadRaw raw{};
    for (const auto& row : s_buttons)
        if (PlatSdl().SDL_GameControllerGetButton(pad, row.button)) raw.buttons |= row.bit;
    raw.leftTrigger = Trigger(PlatSdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    raw.rightTrigger = Trigger(PlatSdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    raw.thumbLX = PlatSdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    raw.thumbLY = FlipAxis(PlatSdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    raw.thumbRX = PlatSdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    raw.thumbRY = FlipAxis(PlatSdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    *state = raw;
    return 0;
}

void CPlatGamepadSdl::Unload() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_loaded) return;
    // Controllers are closed before their subsystem quits, and the cleared table lets a later Load
    // start afresh.
    for (SDL_GameController*& pad : m_pads) {
        if (pad) PlatSdl().SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    PlatSdl().SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_loaded = false;
}

} // namespace

CPlatGamepadBackEnd* PlatGamepadGet() {
    // Acquire pairs with the release in PlatGamepadSetFake, so what the test wrote into the fake
    // before setting it is visible here.
    CPlatGamepadBackEnd* fake = s_fake.load(std::memory_order_acquire);
    return fake ? fake : &s_system;
}

void PlatGamepadSetFake(CPlatGamepadBackEnd* fake) {
    s_fake.store(fake, std::memory_order_release);
}
