// GcPlatform.cpp: the game platform layer over GcPlatformApi: start, account id, tickets as hexadecimal text,
// the keyboard (through the input layer's provider list), the login screens' texts and the system record of
// game message 11.
#include "Vq/Net/Cli/GcPlatform.h"

#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps one started platform session alive behind s_manager and turns the library's answers into
// callback events and input records. A successful GcPlatformInitialize creates the manager and
// registers s_input. From then on each input poll runs the library's callbacks, and these come
// back through GcPlatformOnTicket and GcPlatformOnKeyboardDismissed. A null s_manager means
// inactive: the keyboard calls and late answers then do nothing, while the ticket calls assert.
// The ticket text lives in the manager, so a new request, a cancel or a shutdown ends it.
constexpr uint32_t REC_PLATFORM_TICKET = 213;
constexpr uint32_t ERROR_NO_TICKET = 250;

struct PlatformManager {
    FGcPlatformCallback callback;
    void* user;
    bool keyboardShown;
    // The handle of the request still unanswered, 0 when there is none. GcPlatformOnTicket accepts
    // only an answer that carries this handle.
    uint32_t pendingTicket;
    std::string ticketText;
    bool hasTicket;
};

const GcPlatformApi* s_api;
// Null while the layer is inactive; it is set once the library has started and the account id is
// written.
PlatformManager* s_manager;
char s_accountIdText[65];

// The layer as an input provider: the input layer's poll runs the platform's callbacks, and its keyboard
// calls reach the platform's floating keyboard.
class CPlatformInput final : public OsInputProvider {
public:
    void Poll(FOsInputPostProc post, void* eventContext) override {
        // The input layer can hold on to the provider only between register and unregister, yet
        // the check also keeps s_api from being used without a started library.
        if (!s_manager) return;
        // Why kept for the call: a dismissal arrives from inside runCallbacks and goes out as an input record.
        m_post = post;
        m_eventContext = eventContext;
        s_api->runCallbacks();
        // Cleared again because both pointers are good for this poll only; a dismissal reported
        // outside a poll then posts no input record but still reaches the client callback.
        m_post = nullptr;
        m_eventContext = nullptr;
    }
    bool IsOskAvailable() override { return s_manager != nullptr; }
    bool OskShow(const OsInputOskRect& rect) override {
        // When the keyboard already shows, the show call returns early, so this answers true and
        // the old rectangle stays.
        GcPlatformShowKeyboard(rect.left, rect.top, rect.right, rect.bottom);
        return GcPlatformKeyboardShown();
    }
    void OskHide() override { GcPlatformDismissKeyboard(); }
    void PostDismissed() {
        if (!m_post) return;
        const OsMsg msg = {OS_MSG_OSK_DISMISSED, 0, 0, 0, 0, nullptr};
        m_post(msg, m_eventContext);
    }

private:
    FOsInputPostProc m_post = nullptr;
    void* m_eventContext = nullptr;
};
CPlatformInput s_input;
constexpr int INPUT_PRIORITY = 1000;

char AccountTypeLetter(unsigned type) {
    switch (type) {
    case 1: return 'U';
    case 3: return 'G';
    case 4: return 'A';
    case 7: return 'g';
    case 10: return 'a';
    default: return '?';
    }
}

// Needs a live s_manager. Cancels only an unanswered request, since an answer has already set the
// handle to 0, and forgets any ticket text, which ends pointers handed out by GcPlatformGetTicket.
void DropTicket() {
    if (s_manager->pendingTicket) s_api->cancelTicket(s_manager->pendingTicket);
    s_manager->pendingTicket = 0;
    s_manager->ticketText.clear();
    s_manager->hasTicket = false;
}

} // namespace

void GcPlatformSetApi(const GcPlatformApi* api) {
    // The table may not change while a manager exists, or the library that was started would not
    // be the one that is shut down.
    ASSERT(!s_manager);
    s_api = api;
}

int GcPlatformInitialize(uint32_t* error, FGcPlatformCallback callback, void* user) {
    *error = 0;
    if (!s_api) return 0; // no platform library on this system
    if (!s_api->start()) {
        LogMsg(LOG_DEBUG, "Failed to initialize Steam - VQ probably not launched from Steam");
        // A failed start is still paired with a shutdown; no manager exists yet, so
        // GcPlatformShutdown would return early and not do it.
        s_api->shutdown();
        return 0;
    }
    const uint64_t id = s_api->accountId();
    snprintf(s_accountIdText, sizeof(s_accountIdText), "%" PRIu64, id);
    char shown[48];
    // Splits the id into type (bits 52 to 55), top byte and low 32 bits. For example
    // 0x0110000100000001 has type 1, top byte 1 and low part 1, and is shown as [U:1:1].
    snprintf(shown, sizeof(shown), "[%c:%u:%u]", AccountTypeLetter((unsigned)(id >> 52) & 0xF), (unsigned)(id >> 56),
             (unsigned)id);
    LogMsg(LOG_PERF, "Steam Account Id %s (%" PRIu64 ")", shown, id);
    LogMsg(LOG_PERF, "User %s; Steam App Id %u", s_api->personaName(), s_api->appId());
    s_manager = new PlatformManager{callback, user, false, 0, {}, false};
    OsInputRegisterProvider(&s_input, INPUT_PRIORITY);
    return 1;
}

void GcPlatformShutdown() {
    if (!s_manager) return;
    // The provider goes first so that no poll can reach the layer during teardown. The ticket is
    // dropped while the library still runs, as cancelling calls into it, and the library stops
    // last.
    OsInputUnregisterProvider(&s_input);
    DropTicket();
    delete s_manager;
    s_manager = nullptr;
    s_accountIdText[0] = 0;
    s_api->shutdown();
}

void GcPlatformRequestTicket() {
    ASSERT(s_manager);
    DropTicket();
    s_manager->pendingTicket = s_api->requestTicket("auth");
    // Handle 0 means no answer will ever come, so the failure is reported at once, from inside
    // this call, as a ticket event without text.
    if (!s_manager->pendingTicket) {
        const GcPlatformEvent event = {0, nullptr};
        s_manager->callback(&event, s_manager->user);
    }
}

void GcPlatformCancelTicket() {
    ASSERT(s_manager);
    DropTicket();
}

const char* GcPlatformGetTicket() {
    ASSERT(s_manager);
    return s_manager->hasTicket ? s_manager->ticketText.c_str() : nullptr;
}

void GcPlatformOnTicket(uint32_t handle, uint32_t result, const uint8_t* ticket, unsigned bytes) {
    // An answer to an older, cancelled request is not ours any more.
    if (!s_manager || !handle || handle != s_manager->pendingTicket) return;
    // Cleared before the callback, so a callback that asks for a new ticket does not cancel the
    // request just answered.
    s_manager->pendingTicket = 0;
    const bool ok = result == 1;
    if (ok) {
        static const char s_digits[] = "0123456789abcdef";
        // Two lower-case digits per byte, high half first: the byte 0x3F becomes "3f", and 100
        // bytes become 200 characters.
        s_manager->ticketText.resize(2 * (size_t)bytes);
        for (unsigned i = 0; i < bytes; ++i) {
            s_manager->ticketText[2 * i] = s_digits[ticket[i] >> 4];
            s_manager->ticketText[2 * i + 1] = s_digits[ticket[i] & 0xF];
        }
        s_manager->hasTicket = true;
    }
    // The text points into the manager's string rather than a copy, so it lasts only until the
    // ticket is dropped.
    const GcPlatformEvent event = {0, ok ? s_manager->ticketText.c_str() : nullptr};
    s_manager->callback(&event, s_manager->user);
}

void GcPlatformOnKeyboardDismissed() {
    if (!s_manager) return;
    // Reset before anyone is told, so a listener that shows the keyboard again is not turned away
    // as already showing.
    s_manager->keyboardShown = false;
    s_input.PostDismissed();
    const GcPlatformEvent event = {25, nullptr};
    s_manager->callback(&event, s_manager->user);
}

int GcPlatformIsSteamDeck() {
    return s_manager && s_api->isDeck() ? 1 : 0;
}

const char* GcPlatformGetName() {
    return "Steam";
}

const char* GcPlatformGetAccountIdText() {
    return s_accountIdText;
}

const wchar* GcPlatformGetText(unsigned kind) {
    // The login screens' own coded string, read by the text system as it stands.
    static const wchar s_fixed[] = {0xDABF, 0x0105, 0x0001, 0};
    // Indexed by kind - 1, as kind 0 is the fixed string: kind 1 gives 79626 and kind 9 gives
    // 79625.
    static const unsigned s_textIds[] = {79626, 79624, 79627, 79628, 79629, 79630, 79631, 79632, 79625};
    if (kind == 0) return s_fixed;
    if (kind > arrsize(s_textIds)) ASSERT_TEXT("No valid case for switch variable 'string'");
    return TextGet(s_textIds[kind - 1]);
}

void GcPlatformGetSystemInfo(GcSystemInfo* info) {
    memset(info, 0, sizeof(*info));
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Bytes to megabytes, multiplied in 64 bits: 4194304 pages of 4096 bytes give 16384. A failed
    // query gives 0 here, while the processor count below falls back to 1.
    info->memoryMb = pages > 0 && pageSize > 0 ? (uint32_t)((uint64_t)pages * pageSize >> 20) : 0;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->processors = processors > 0 ? (uint32_t)processors : 1;
    StrCopy(info->platform, GcPlatformIsSteamDeck() ? u"Steam Deck" : u"Linux", 16);
    char product[16];
    StrToUtf8(product, ProductShortName(), sizeof(product));
    char agent[128];
    snprintf(agent, sizeof(agent), "%s/%u.0 (Linux)", product, ExeGetBuildNumber());
    StrFromUtf8(info->userAgent, agent, 128);
}

bool GcPlatformKeyboardShown() {
    return s_manager && s_manager->keyboardShown;
}

void GcPlatformShowKeyboard(float x0, float y0, float x1, float y1) {
    if (!s_manager || s_manager->keyboardShown) return;
    // The library takes a position and a size, not two corners: (100, 200, 500, 240) becomes x
    // 100, y 200, width 400, height 40. If it refuses, the flag stays false and a later call tries
    // again.
    s_manager->keyboardShown = s_api->showKeyboard((int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0));
}

void GcPlatformDismissKeyboard() {
    if (!s_manager || !s_manager->keyboardShown) return;
    s_api->dismissKeyboard();
    s_manager->keyboardShown = false;
}

void GcOnPlatformEvent(const GcPlatformEvent* event, void*) {
    // Only ticket answers are passed on; a keyboard dismissal ends here. The record carries just
    // the error, and the ticket text is fetched with GcPlatformGetTicket.
    if (event->kind != 0) return;
    const uint32_t error = event->text ? 0 : ERROR_NO_TICKET;
    GcPost(REC_PLATFORM_TICKET, &error, sizeof(error));
}
