// UiPregameLocal.h: the pregame scene's outside calls as one table (the screens it creates, the account
// client, the chat log, sounds and downloads), which tests replace, and what the tests read of the scene.
#pragma once

#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/UiPregameCamera.h"

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

struct UiPregameCalls {
    FrameProc children[PREGAME_CHILDREN]; // by child code; null: that screen is not built (nothing created)
    void (*gcLogout)();
    void (*chatDestroy)();
    void (*playSound)(uint32_t fileId, uint32_t flags);
    void (*queueFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    bool (*fileReady)(uint32_t fileId); // the content file is in the local archive
    uint32_t (*modelGetTexMode)();
    void (*modelSetTexMode)(uint32_t mode);
    PreEnvironment* (*createEnvironment)(uint32_t scene); // PreEnvironmentCreate
};
// Replaces the table (null: the real calls); a test's table must outlive the scenes it creates.
void UiPregameSetCallsForTest(const UiPregameCalls* calls);
// The real calls, for a test to start from.
const UiPregameCalls& UiPregameRealCalls();


// A snapshot of the live scene; false without one.
struct UiPregameInfo {
    uint32_t frame;
    uint32_t environmentIndex;
    uint32_t slots;
    uint32_t focusedSlot, savedFocusedSlot, createSlot, charCreation;
    uint32_t keysRegistered; // the scene's keys 28 to 31 are registered
    UiPregameCamera camera;
};
bool UiPregameGetInfoForTest(UiPregameInfo* info);
// The name of slot index of the live scene (empty for an empty slot); null without the slot.
const wchar* UiPregameGetSlotNameForTest(uint32_t index);

// Constants the scene uses and the tests check.
constexpr uint32_t PREGAME_FILE_AMBIENCE = 96693;
constexpr uint32_t PREGAME_FILE_MUSIC = 134812;
constexpr uint32_t PREGAME_SOUND_FLAGS_AMBIENCE = 0x41;
constexpr uint32_t PREGAME_SOUND_FLAGS_MUSIC = 0x43;
constexpr uint32_t PREGAME_DOWNLOAD_FLAGS_MUSIC = 0x11;
constexpr uint32_t PREGAME_TIMER_DEFERRED = 1;
constexpr uint32_t PREGAME_TIMER_MUSIC = 2;
constexpr uint32_t PREGAME_SLOT_NONE = 0xFFFFFFFFu;
constexpr unsigned PREGAME_NAME_CHARS = 20;
// Why 254: character select saves a slot as one byte (slot + 1); more could not be shown again.
constexpr unsigned PREGAME_MAX_SLOTS = 254;

// Character select's notification 17 (relayed as 14) and the refresh the scene asks of it; the screen's other
// numbers are in Vq/Ui/Char/UiChSelect.h.
constexpr unsigned PREGAME_SELECT_NOTIFY_17 = 17;
constexpr unsigned PREGAME_SELECT_MSG_REFRESH = 88;

// Notifications the scene sends the game frame.
enum : unsigned {
    PREGAME_NOTIFY_ACCOUNT_CREATE = 7,
    PREGAME_NOTIFY_ACCOUNT_EDIT = 8,
    PREGAME_NOTIFY_10 = 10,
    PREGAME_NOTIFY_LOGIN_DONE = 12, // wparam: const UiAccountData*
    PREGAME_NOTIFY_PLAY = 13,       // wparam: const UiGameCharacter*
    PREGAME_NOTIFY_14 = 14,
    PREGAME_NOTIFY_PLAY_STYLE = 15,
};
