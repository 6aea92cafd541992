// UnlockBlurbFuzz.cpp: unlock popups of fuzzed kinds and records (hero, mission and skill ids of any value,
// names and descriptions that are fuzzed literal texts, empty or missing) queued into a frame queue over the
// recording back end, with passes of fuzzed length between them. Nothing may assert, the queue lives, and
// no popup stays beyond its bounded time: after a long wait the queue is empty.
//
// Input: per popup, a kind byte (any value), a data byte (bit 0 no data), words for the ids, a name and a
// description (a selector byte, then up to 40 UTF-16 units), and a pass length byte.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input ends with 400 one-
// second passes, the bound on every popup's life that the last check rests on; each pass also polls the
// system's input.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmUnlockBlurb.h"

#include <string>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("UnlockBlurbFuzz", #ok, __LINE__, s_input, s_inputSize))

uint32_t s_queue = 0;

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const UiFrameQueueCreate create = {0, 0};
    s_queue = FrameCreate(0, 0, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
    FrameSetRect(s_queue, {300, 400}, {400, 100});
}

// A coded text of the input's literal, an empty text or none.
const wchar* FuzzText(FuzzReader* in, std::u16string* keep) {
    const uint8_t pick = in->Byte();
    if ((pick & 3) == 0) return nullptr;
    if ((pick & 3) == 1) return u"";
    std::u16string literal;
    for (unsigned n = pick >> 2 & 0x3F; n > 0 && in->More() && literal.size() < 40; --n) {
        // Why: units below 10 are the coded strings' own markers, which a literal never carries.
        const wchar unit = in->Unit();
        if (unit >= STRING_CHAR_FIRST) literal.push_back(unit);
    }
    *keep = TextFormat(0, TEXT_PARAM_STR1, literal.c_str());
    return keep->c_str();
}

uint32_t FuzzId(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 3, 37, 38, 879, 880, 3435, 3436, 0xFFFFFFFF};
    const uint8_t pick = in->Byte();
    return pick < 128 ? special[pick % (sizeof(special) / sizeof(special[0]))] : in->Word();
}

} // namespace

int UnlockBlurbFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};

    // The tables and modules behind the popup are scripted: ids within the tables' sizes are known.
    GmUnlockCalls calls = {};
    calls.heroTexts = [](uint32_t hero, uint32_t* name, uint32_t* description) {
        *name = *description = 0;
        return hero < 38;
    };
    // Why missions from 880 up count as known: the mission picture of a real id becomes a download request that
    // outlives the input; from 880 the picture control shows nothing.
    calls.missionTexts = [](uint32_t mission, uint32_t* name, uint32_t* description) {
        *name = *description = 0;
        return mission >= 880 && mission != 0xFFFFFFFF;
    };
    calls.skillName = [](uint32_t skill, uint32_t* name) {
        *name = 0;
        return skill != 0 && skill < 3436;
    };
    calls.skillDescription = [](uint32_t skill) -> const wchar* { return skill & 1 ? u"" : nullptr; };
    calls.heroComposite = [](uint32_t, uint32_t) -> HComposite { return nullptr; };
    calls.closeComposite = [](HComposite) {};
    calls.pictureMaterial = [](uint32_t) -> HGrMaterial { return nullptr; };
    calls.chat = [](uint32_t, const wchar* coded) { Check(coded && coded[0]); };
    GmUnlockSetCallsForTest(&calls);

    // The tip panel's art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("UnlockBlurbFuzz");
    (void)s_archive;

    FuzzFrameStart(StartHandler);
    Check(s_queue != 0);
    // Records live until the input ends: an item reads its record at creation only, but its texts are kept.
    std::vector<std::u16string> texts;
    texts.reserve(64);
    while (in.More() && texts.size() < 40) {
        const uint32_t kind = in.Byte() % 6;
        const bool noData = in.Byte() & 1;
        const GmUnlockHeroData hero = {FuzzId(&in), 0, FuzzId(&in), FuzzId(&in)};
        const uint32_t id = FuzzId(&in);
        texts.emplace_back();
        const wchar* name = FuzzText(&in, &texts.back());
        texts.emplace_back();
        const wchar* description = FuzzText(&in, &texts.back());
        const GmUnlockOwnData own = {id, name, description, 0};
        const void* record = kind == GM_UNLOCK_HERO ? (const void*)&hero : kind == GM_UNLOCK_OWN ? (const void*)&own
                                                                                                 : (const void*)&id;
        const GmUnlockRecord unlock = {kind, noData ? nullptr : record};
        UiFrameQueueEnqueue(s_queue, {0, 0, GmUnlockBlurbProc, (uintptr_t)&unlock});
        FuzzFramePass(in.Byte() * 20u);
        Check(FrameIsValid(s_queue));
    }
    // Every popup is bounded in time: 20 popups of at most 9 s each are gone after a long wait.
    for (int i = 0; i < 400; ++i) FuzzFramePass(1000);
    Check(FrameIsValid(s_queue));
    Check(UiFrameQueueGetSharedActive() == 0);
    FrameDestroy(s_queue);
    s_queue = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    GmUnlockSetCallsForTest(nullptr);
    return 0;
}
