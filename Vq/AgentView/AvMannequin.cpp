// AvMannequin.cpp: the mannequin slots, their figures and their still pose.
#include "Vq/AgentView/AvMannequin.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Download/Download.h"

#include <vector>

namespace {

// Keeps a table of posed figures by slot number, each slot owning a composite and a model handle
// beside its placement. AvMannequinPlace stores the placement and AvMannequinSet reads it while
// building the figure, so the placement comes first. AvMannequinCollectModels then hands the
// figures near the camera to the drawing, and AvMannequinShutdown closes them all.
constexpr uint32_t MANNEQUIN_CREATE_FLAGS = 2;
constexpr uint32_t MANNEQUIN_QUALITY = 0;

struct MannequinSlot {
    MathVec2 facing = {1, 0};
    MathVec3 position = {0, 0, 0};
    HHandle composite = nullptr;
    HModel model = nullptr;
};

std::vector<MannequinSlot> s_mannequins;

// Grows the table on demand: slot 5 in a table of 2 makes it 6 entries, the new ones with default
// placement and no figure. Callers check the slot first, and the reference holds only until the
// table grows again.
MannequinSlot& MannequinGet(uint32_t slot) {
    if (slot >= s_mannequins.size()) s_mannequins.resize(slot + 1);
    return s_mannequins[slot];
}

// Nulling the handles lets a slot be closed twice. The placement stays, so a figure set later
// stands in the same place.
void MannequinClose(MannequinSlot* slot) {
    HandleCloseIfValid(slot->composite);
    HandleCloseIfValid(slot->model);
    slot->composite = nullptr;
    slot->model = nullptr;
}

// Why: the slot comes from the game server's message; a slot past the table would grow it without bound.
bool MannequinSlotHeld(const char* operation, uint32_t slot) {
    if (slot < AV_MANNEQUINS) return true;
    LogMsg(LOG_ERROR, "%s: mannequin slot %u is past the %u slots; ignored", operation, slot, AV_MANNEQUINS);
    return false;
}

} // namespace

void (*g_avMannequinQueueFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags) = DownloadQueueFiles;

void AvMannequinSet(uint32_t slotIndex, uint32_t appearance, uint32_t count,
                    const uint32_t compositeIds[AV_MANNEQUIN_ITEMS],
                    const uint32_t dyeColors[AV_MANNEQUIN_ITEMS],
                    const uint32_t dyeBytes[AV_MANNEQUIN_ITEMS]) {
    if (!MannequinSlotHeld(__func__, slotIndex)) return;
    MannequinSlot& slot = MannequinGet(slotIndex);
    // The old figure goes first, since its handles are overwritten below; if the new one cannot be
    // created, the slot stays empty.
    MannequinClose(&slot);
    float scale = 1;
    slot.composite = AvModCpsCreatePlayer(MANNEQUIN_CREATE_FLAGS, MANNEQUIN_QUALITY, appearance,
                                          &slot.position, &slot.model, &scale);
    if (!slot.composite) return;
    // Why the bound: the count comes with the message; the arrays hold AV_MANNEQUIN_ITEMS entries.
    const unsigned items = count < AV_MANNEQUIN_ITEMS ? count : AV_MANNEQUIN_ITEMS;
    for (unsigned i = 0; i < items; ++i)
        AvModCpsSetItem(slot.composite, compositeIds[i], dyeColors[i], dyeBytes[i]);
    TArray<uint32_t> files;
    AvModCpsGetManifestFiles(items, compositeIds, &files);
    if (files.Count()) g_avMannequinQueueFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAG_HIGH_PRIORITY);
    // The composite is kept and its files are queued even when there is no model to pose yet.
    if (!slot.model) return;
    // The facing has no z part, so the figure stands upright; up is negative z.
    const MathVec3 forward = {slot.facing.x, slot.facing.y, 0}, up = {0, 0, -1};
    ModelSetPosition(slot.model, &slot.position, &forward, &up);
    ModelPlaySequence(slot.model, AV_MANNEQUIN_SEQUENCE, 0);
    ModelSetScale(slot.model, AV_MANNEQUIN_SCALE);
}

// Never grows the table, so a slot that was never used is passed over without a log line.
void AvMannequinClear(uint32_t slot) {
    if (slot < s_mannequins.size()) MannequinClose(&s_mannequins[slot]);
}

void AvMannequinPlace(uint32_t slotIndex, MathVec2 facing, MathVec3 position) {
    if (!MannequinSlotHeld(__func__, slotIndex)) return;
    MannequinSlot& slot = MannequinGet(slotIndex);
    slot.facing = facing;
    slot.position = position;
}

void AvMannequinCollectModels(const MathVec3& eye, TArray<HGrModel>* models) {
    for (const MannequinSlot& slot : s_mannequins) {
        if (!slot.model) continue;
        const float dx = slot.position.x - eye.x, dy = slot.position.y - eye.y, dz = slot.position.z - eye.z;
        // Compares squares to spare the root: an offset of (3000, 4000, 0) gives 25,000,000,
        // exactly the limit, and is left out. The negated test also skips a distance that is not a
        // number.
        if (!(dx * dx + dy * dy + dz * dz < AV_MANNEQUIN_RANGE * AV_MANNEQUIN_RANGE)) continue;
        ModelAnimate(slot.model, 0, models, 0);
    }
}

void AvMannequinShutdown() {
    for (MannequinSlot& slot : s_mannequins) {
        MannequinClose(&slot);
        if (slot.composite) ASSERT_TEXT("!m_composite");
        if (slot.model) ASSERT_TEXT("!m_model");
    }
    s_mannequins.clear();
    // clear alone keeps the vector's capacity; this asks for the memory back.
    s_mannequins.shrink_to_fit();
}

HModel AvMannequinGetModel(uint32_t slot) {
    return slot < s_mannequins.size() ? s_mannequins[slot].model : nullptr;
}
