// GmUnlockBlurb.h: the unlock popup: an item of the view's unlock-blurb queue (child 109) that announces a
// hero, a mission, a skill or another unlock with a picture, a title, the unlocked thing's name and its
// description, fades away after a while and writes one line about it into the chat when it shows. The
// game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Composite/CpsApi.h"

#include <cstdint>

// The unlock's kinds.
enum : uint32_t {
    GM_UNLOCK_HERO = 0,    // data: const GmUnlockHeroData*
    GM_UNLOCK_OWN = 1,     // data: const GmUnlockOwnData* (the account module's unlock record)
    GM_UNLOCK_MISSION = 2, // data: const uint32_t* mission id
    GM_UNLOCK_SKILL = 3,   // data: const uint32_t* skill id
    GM_UNLOCK_TYPES = 4,
};
struct GmUnlockHeroData {
    uint32_t heroIndex, unused, modelFileId, textureFileId;
};
// The account module's unlock record: coded name, coded description (null or empty: none), picture file.
typedef AccountCliUiUnlock GmUnlockOwnData;
// The create parameter (a pointer to it, read at creation only).
struct GmUnlockRecord {
    uint32_t type;
    const void* data;
};

// The queue item: a control over the tip panel (style bit 0x20).
int32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Queues an unlock popup into the view's unlock-blurb queue (made on demand); the item's id, 0 when the
// record was refused (null, or no data: Error line).
uint32_t GmViewQueueUnlockBlurb(uint32_t view, const GmUnlockRecord* record);

// Children: the picture of each kind, the title, the name and the description.
enum : uint32_t {
    GM_UNLOCK_CHILD_IMAGE = 0,
    GM_UNLOCK_CHILD_DOLL = 1,
    GM_UNLOCK_CHILD_SKILL = 2,
    GM_UNLOCK_CHILD_MISSION = 3,
    GM_UNLOCK_CHILD_TITLE = 4,
    GM_UNLOCK_CHILD_NAME = 5,
    GM_UNLOCK_CHILD_DESCRIPTION = 6,
};
constexpr uint32_t GM_UNLOCK_CHAT_CHANNEL = 10;
constexpr float GM_UNLOCK_MIN_SECONDS = 6;

// What the popup asks of the constant tables, composites, skills and chat, as one table tests replace.
struct GmUnlockCalls {
    // Name and description text ids of a hero, a mission (false: unknown) and a skill's name text id.
    bool (*heroTexts)(uint32_t hero, uint32_t* name, uint32_t* description);
    bool (*missionTexts)(uint32_t mission, uint32_t* name, uint32_t* description);
    bool (*skillName)(uint32_t skill, uint32_t* name);
    const wchar* (*skillDescription)(uint32_t skill); // coded
    // A creature composite from a model and a texture file (the caller closes it); null on failure.
    HComposite (*heroComposite)(uint32_t modelFileId, uint32_t textureFileId);
    void (*closeComposite)(HComposite composite);
    HGrMaterial (*pictureMaterial)(uint32_t fileId); // one new reference; null: none
    void (*chat)(uint32_t channel, const wchar* coded);
};
GmUnlockCalls GmUnlockDefaultCalls();
// Replaces the table; null restores the real calls.
void GmUnlockSetCallsForTest(const GmUnlockCalls* calls);
