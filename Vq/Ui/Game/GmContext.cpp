// GmContext.cpp: the game-UI context, one record on the heap between its creation and destruction.
#include "Vq/Ui/Game/GmContext.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Vq/Ui/Game/GmContextParts.h"
#include "Vq/Ui/Game/SkillListContext.h"

#include <new>

namespace {

// Keeps one GmContext on the heap and drives the per-feature contexts beside it. GmContextCreate
// fills the record through GmContextClear and publishes it in s_gmContext before making the
// others. GmContextReset runs the same clear, so a reset record holds the values of a new one.
constexpr unsigned GM_CONTEXT_COMMANDER_CHUNK = 21;
constexpr unsigned GM_CONTEXT_COMMANDER_ROOM = 7;
constexpr unsigned GM_CONTEXT_BATTLE_LIST_CHUNK = 128;

GmContext* s_gmContext;

} // namespace

// The plain fields have no initialisers, so a field added to GmContext must be set here or it
// starts with whatever the memory held.
void GmContextClear(GmContext* context) {
    for (uint32_t& word : context->deckWords) word = 0;
    context->commanders.SetCount(0);
    for (uint32_t& slot : context->commanderSlots) slot = 0;
    context->mapScale = 1.0f;
    context->battleSelection = GM_CONTEXT_BATTLE_SELECTION_DEFAULT;
    context->battleListA.SetCount(0);
    context->battleListA.Add(0);
    context->battleListB.SetCount(0);
    context->battleListB.Add(0);
    context->partySearchTab = 0;
}

void GmContextCreate() {
    if (s_gmContext) ASSERT_TEXT("!s_context");
    // Built by placement new, so GmContextDestroy must run the destructor and then MemFree, not
    // delete.
    GmContext* context = new (MEM_ALLOC(sizeof(GmContext))) GmContext;
    context->commanders.SetChunk(GM_CONTEXT_COMMANDER_CHUNK);
    context->commanders.SetAlloc(GM_CONTEXT_COMMANDER_ROOM);
    context->battleListA.SetChunk(GM_CONTEXT_BATTLE_LIST_CHUNK);
    context->battleListB.SetChunk(GM_CONTEXT_BATTLE_LIST_CHUNK);
    GmContextClear(context);
    s_gmContext = context;
    AtnContextCreate();
    GuildContextCreate();
    GmHelpGuideContextCreate();
    ObContextCreate();
    GmPersonContextCreate();
}

void GmContextDestroy() {
    AtnContextDestroy();
    GuildContextDestroy();
    GmHelpGuideContextDestroy();
    ObContextDestroy();
    GmPersonContextDestroy();
    if (!s_gmContext) return;
    s_gmContext->~GmContext(); // the lists' storage
    MemFree(s_gmContext);
    s_gmContext = nullptr;
}

void GmContextReset() {
    AtnContextReset();
    GuildContextReset();
    GmHelpGuideContextReset();
    ObContextReset();
    GmPersonContextReset();
    // The skill lists' state takes part only in the reset; neither creation nor destruction here
    // touches it.
    SkillListContextReset();
    if (!s_gmContext) ASSERT_TEXT("s_context");
    GmContextClear(s_gmContext);
}

bool GmContextExists() {
    return s_gmContext != nullptr;
}

GmContext* GmContextGet() {
    if (!s_gmContext) ASSERT_TEXT("s_context");
    return s_gmContext;
}
