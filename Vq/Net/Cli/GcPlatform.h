// GcPlatform.h: the game platform layer: the player's platform account, its web tickets for the portal
// login and the on-screen keyboard. The platform's client library is reached through GcPlatformApi; this
// system ships none, so the stand-in leaves the layer inactive, and tests install a fake.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// The platform library's calls as the layer uses them. Answers arrive through GcPlatformOnTicket and
// GcPlatformOnKeyboardDismissed, called from inside runCallbacks.
struct GcPlatformApi {
    bool (*start)();
    void (*shutdown)();
    void (*runCallbacks)();
    uint64_t (*accountId)();
    const char* (*personaName)();
    uint32_t (*appId)();
    bool (*isDeck)();
    uint32_t (*requestTicket)(const char* identity); // the pending handle; 0 when no request could be made
    void (*cancelTicket)(uint32_t handle);
    bool (*showKeyboard)(int x, int y, int width, int height);
    void (*dismissKeyboard)();
};
// Installs the library for the next GcPlatformInitialize; null: none (the stand-in).
void GcPlatformSetApi(const GcPlatformApi* api);
void GcPlatformOnTicket(uint32_t handle, uint32_t result, const uint8_t* ticket, unsigned bytes);
void GcPlatformOnKeyboardDismissed();

// What the client callback receives: kind 0 with the ticket text (null: none), kind 25 keyboard dismissed.
struct GcPlatformEvent {
    uint32_t kind;
    const char* text;
};
typedef void (*FGcPlatformCallback)(const GcPlatformEvent* event, void* user);
// The account client's callback: a ticket answer posts record 213 {0 with a ticket, else 250}.
void GcOnPlatformEvent(const GcPlatformEvent* event, void* user);

// 1 when the layer is active; 0 inactive (error 0: no library, or it did not start).
int GcPlatformInitialize(uint32_t* error, FGcPlatformCallback callback, void* user);
void GcPlatformShutdown();
void GcPlatformRequestTicket();
void GcPlatformCancelTicket();
const char* GcPlatformGetTicket();
int GcPlatformIsSteamDeck();
const char* GcPlatformGetName();
const char* GcPlatformGetAccountIdText(); // empty while inactive
// The login screens' texts as coded strings: kind 0 a fixed coded string, 1 to 9 their text ids (scratch
// strings, valid until the next text call); another kind is a caller's mistake (asserted).
const wchar* GcPlatformGetText(unsigned kind);
// Game message 11's system record (296 bytes).
struct GcSystemInfo {
    uint32_t memoryMb;
    uint32_t processors;
    wchar platform[16];
    wchar userAgent[128];
};
static_assert(sizeof(GcSystemInfo) == 296, "the system record is 296 bytes");
void GcPlatformGetSystemInfo(GcSystemInfo* info);
// The keyboard: whether it shows, show it over a rectangle, dismiss it. While the layer is active it is also
// the input layer's provider (priority 1000): the input poll runs the platform's callbacks, a dismissal
// goes out as input record 25, and the input layer's keyboard calls come here.
bool GcPlatformKeyboardShown();
void GcPlatformShowKeyboard(float x0, float y0, float x1, float y1);
void GcPlatformDismissKeyboard();
