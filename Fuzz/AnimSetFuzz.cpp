// AnimSetFuzz.cpp: any bytes as a model file's sequence and action-point lists, written by the model writer
// and loaded on the recording back end, then the file's animation set: all 756 (weapon kind, animation)
// slots resolved twice (the second time from the slot cache), the first sequences of every animation key,
// the random specials and the action points. Every answer names a sequence of the model with the id given;
// nothing is left behind once the set and the model are gone.
#include "Base/Rtl/Time.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/AgentView/AvSeq.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t ANIM_SET_FUZZ_FILE = 100;
constexpr size_t ANIM_SET_FUZZ_MAX_SEQUENCES = 4096;

// Input: byte 0 bit 0 asks for the specials; byte 1 the action-point count p; p 4-byte point ids; then 4-byte
// sequence ids, in the file's order, to the end.
struct AnimSetFuzzLists {
    bool wantSpecial = false;
    std::vector<uint32_t> points, sequences;
};

std::vector<uint32_t> AnimSetFuzzWords(const uint8_t* at, size_t count) {
    std::vector<uint32_t> words(count);
    for (size_t i = 0; i < count; ++i) memcpy(&words[i], at + 4 * i, 4);
    return words;
}

bool AnimSetFuzzParse(const uint8_t* data, size_t size, AnimSetFuzzLists* lists) {
    if (size < 2) return false;
    lists->wantSpecial = data[0] & 1;
    const size_t points = data[1];
    if (size < 2 + 4 * points) return false;
    const size_t sequences = (size - 2 - 4 * points) / 4;
    if (sequences > ANIM_SET_FUZZ_MAX_SEQUENCES) return false;
    lists->points = AnimSetFuzzWords(data + 2, points);
    lists->sequences = AnimSetFuzzWords(data + 2 + 4 * points, sequences);
    return true;
}

HModel AnimSetFuzzModel(const AnimSetFuzzLists& lists) {
    MdlDesc desc;
    for (uint32_t id : lists.sequences) desc.sequenceRecords.push_back({id, 0, 1000});
    if (lists.sequences.empty()) desc.sequences = 0; // a file that does not load
    desc.pointIds = lists.points;
    if (lists.points.empty()) desc.actionPoints = 0;
    const std::vector<uint8_t> file = MdlWriteFile(desc);
    HFile out = FileOpenId(nullptr, ANIM_SET_FUZZ_FILE, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
    FileWrite(out, file.data(), (unsigned)file.size());
    HandleClose(out);
    wchar name[FILE_ID_PATH_CHARS];
    FileIdToPath(ANIM_SET_FUZZ_FILE, name);
    const MathVec3 origin = {0, 0, 0};
    return ModelCreate(name, &origin, 0, nullptr);
}

// The sequence index names a sequence of the model that carries id.
void AnimSetFuzzCheckSequence(const std::vector<uint32_t>& sequences, unsigned index, uint32_t id) {
    if (index >= sequences.size() || sequences[index] != id) abort();
}

void AnimSetFuzzSlots(CCharAnimSet* set, const std::vector<uint32_t>& sequences) {
    for (unsigned animation = 0; animation < CHAR_ANIMATIONS; ++animation)
        for (unsigned kind = 0; kind < AV_WEAPON_KINDS; ++kind)
            for (unsigned pass = 0; pass < 2; ++pass) {
                uint32_t id = 0;
                unsigned index = 99;
                const bool found = AvCharAnimFind(set, kind, animation, &id, &index);
                const uint16_t slot = AvCharAnimSlot(set, kind, animation);
                if (found != (slot != AV_CHAR_ANIM_SLOT_NONE) || !slot) abort();
                if (found)
                    AnimSetFuzzCheckSequence(sequences, index, id);
                else if (id != AV_SEQ_NONE || index != 0)
                    abort();
            }
}

void AnimSetFuzzFirsts(CCharAnimSet* set, const std::vector<uint32_t>& sequences) {
    for (unsigned animation = 0; animation < CHAR_ANIMATIONS; ++animation)
        for (unsigned kind = 0; kind < AV_WEAPON_KINDS; ++kind) {
            const uint32_t m = (uint32_t)AvCharAnimGetRow(animation).keys[0];
            unsigned index = 0;
            if (!AvCharAnimFindFirst(set, kind, m, &index)) continue;
            if (index >= sequences.size()) abort();
            bool candidate = sequences[index] == AvSeqLetterId(m, 'u');
            for (unsigned i = 0; i < 3; ++i)
                candidate |= sequences[index] == AvCharAnimId(m, AvCharAnimGetKind(kind).order[i]);
            if (!candidate) abort();
        }
}

void AnimSetFuzzRest(CCharAnimSet* set, const AnimSetFuzzLists& lists, bool loaded) {
    const uint32_t special = AvCharAnimRandomSpecial(set);
    if (special != AV_SEQ_NONE &&
        (!lists.wantSpecial ||
         std::find(lists.sequences.begin(), lists.sequences.end(), special) == lists.sequences.end()))
        abort();
    if (!loaded) return;
    for (uint32_t point : lists.points)
        if (!AvCharAnimHasActionPoint(set, point)) abort();
}

// The recording world, its context's clock started (the cache reads it).
bool AnimSetFuzzOpen() {
    FuzzRecordWorldOpen("AnimSetFuzz");
    TimeSetRealTime(0x01D9000000000000ull, 0x1000);
    return true;
}

} // namespace

int AnimSetFuzzOneInput(const uint8_t* data, size_t size) {
    AnimSetFuzzLists lists;
    if (!AnimSetFuzzParse(data, size, &lists)) return 0;
    static const bool s_ready = AnimSetFuzzOpen();
    (void)s_ready;
    HModel model = AnimSetFuzzModel(lists);
    const bool loaded = ModelIsLoaded(model);
    // A file that did not load has no sequences to name.
    const std::vector<uint32_t> sequences = loaded ? lists.sequences : std::vector<uint32_t>();
    CCharAnimSet* set = AvCharAnimGet(model, lists.wantSpecial);
    CCharAnimSet* again = AvCharAnimGet(model, !lists.wantSpecial);
    if (again != set) abort();
    AvCharAnimRelease(again);
    AnimSetFuzzSlots(set, sequences);
    AnimSetFuzzFirsts(set, sequences);
    AnimSetFuzzRest(set, lists, loaded);
    AvCharAnimRelease(set);
    AvCharAnimCacheShutdown();
    HandleClose(model);
    ModelShutdown();
    DdiRecordClearCalls();
    return 0;
}
