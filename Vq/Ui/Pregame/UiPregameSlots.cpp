// UiPregameSlots.cpp: the pregame scene's slot models: placement, dressing from the summary or the starter
// outfit, and the per-frame update and lighting.
#include "Vq/Ui/Pregame/UiPregameSlots.h"

#include "Vq/Ui/Char/UiChModelLocal.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/UiCharModel.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Char/CharData.h"
#include "Vq/Const/ConstChar.h"

namespace {

// Stands a character model on the pregame set, dresses it, and advances and lights the slot models
// once a frame. UiPregameSlotSetUp asks UiPregameSlotFilesReady about the equipment's content
// files: with them it puts the equipment on, without them it dresses the starter outfit and
// returns false, and UiPregameSlotDressLater is then polled until it returns true.
// UiPregameSlotsUpdate is separate from dressing. No state is kept here between calls: models,
// summaries and the frame's list are passed in.
constexpr unsigned UI_PREGAME_SLOT_PROPERTY_HIDDEN = 4;
constexpr uint32_t UI_PREGAME_SLOT_HIDDEN_FROM = 3;
constexpr unsigned UI_PREGAME_SLOT_IDLE_KIND = 1;
constexpr uint32_t UI_PREGAME_SLOT_IDLE = UI_CH_MODEL_IDLE;

// Flag A lets a composite through before its kind is looked up. Without it kinds 17 and 19 are
// dropped, while 18, for example, passes.
bool UiPregameSlotShown(const UiChSummary& summary, uint32_t compositeId) {
    if (summary.flagA) return true;
    const uint32_t kind = UiChModelCallsInUse().getKind(compositeId);
    return kind != UI_PREGAME_SLOT_KIND_LINKED && kind != UI_PREGAME_SLOT_KIND_HIDDEN;
}

} // namespace

uint32_t UiPregameSlotAppearance(const UiChSummary& summary) {
    return CharDataAppearanceUnpack(UI_PREGAME_SLOT_PROPERTY_HIDDEN, summary.appearance) >= UI_PREGAME_SLOT_HIDDEN_FROM
               ? 0
               : summary.appearance;
}

void UiPregameSlotPlace(UiChModel* model, PreEnvironment* environment) {
    MathVec3 position = {0, 0, 0}, facing = {0, 1, 0};
    if (environment) environment->GetPlacement(&position, &facing);
    model->SetPlacement(position, facing);
    model->SetAnimations(UI_PREGAME_SLOT_IDLE_KIND, 1, &UI_PREGAME_SLOT_IDLE);
    model->RequestRestart();
}

// Composites that fail isItem contribute no files, so a summary of those alone leaves count at 0,
// skips the manifest and is ready at once.
bool UiPregameSlotFilesReady(const UiChSummary& summary, const UiPregameSlotFiles& files, bool request) {
    const UiChModelCalls& cps = UiChModelCallsInUse();
    uint32_t ids[UI_CH_SUMMARY_MAX_EQUIPMENT];
    unsigned count = 0;
    // The second bound protects ids, which has room for UI_CH_SUMMARY_MAX_EQUIPMENT entries
    // whatever equipmentCount says.
    for (unsigned i = 0; i < summary.equipmentCount && i < UI_CH_SUMMARY_MAX_EQUIPMENT; ++i)
        if (cps.isItem(summary.equipment[i].itemId)) ids[count++] = summary.equipment[i].itemId;
    TArray<uint32_t> fileIds;
    if (count) cps.manifestFiles(count, ids, &fileIds);
    // The whole list is queued ahead of the loop below, which returns at the first missing file;
    // queueing inside it would leave the later files unrequested.
    if (request && fileIds.Count()) files.queueFiles(fileIds.Count(), fileIds.Ptr(), UI_PREGAME_SLOT_DOWNLOAD_FLAGS);
    for (unsigned i = 0; i < fileIds.Count(); ++i)
        if (!files.fileReady(fileIds[i])) return false;
    return true;
}

bool UiPregameSlotSetUp(UiChModel* model, const UiChSummary& summary, const UiPregameSlotFiles& files) {
    // Set before the branch, so the model has its appearance under the starter outfit too and
    // UiPregameSlotDressLater need not set it.
    model->SetAppearance(UiPregameSlotAppearance(summary));
    const UiChModelCalls& cps = UiChModelCallsInUse();
    if (UiPregameSlotFilesReady(summary, files, true)) {
        const uint32_t profession = summary.PrimaryProfession();
        for (unsigned i = 0; i < summary.equipmentCount && i < UI_CH_SUMMARY_MAX_EQUIPMENT; ++i) {
            const UiChSummaryItem& item = summary.equipment[i];
            if (!UiPregameSlotShown(summary, item.itemId)) continue;
            // Items carry their colour and extra word; a composite that is not an item is linked
            // as a model if it matches the profession under kind 17, and otherwise left out.
            if (cps.isItem(item.itemId))
                model->SetItem(item.itemId, item.colour, item.extra);
            else if (cps.itemMatches(item.itemId, profession, UI_PREGAME_SLOT_KIND_LINKED))
                model->LinkModel(item.itemId);
        }
        return true;
    }
    unsigned chapter = summary.chapter;
    const uint32_t profession = summary.PrimaryProfession();
    // The chapter falls back in steps: the summary's own, then the profession's, then 1. The range
    // check keeps a profession of CHAR_PROFESSIONS or more out of the lookup, so such a summary
    // with chapter 0 is dressed for chapter 1.
    if (!chapter && profession < CHAR_PROFESSIONS) chapter = ConstCharGetProfessionChapter(profession);
    if (!chapter) chapter = 1;
    model->DressStarter(chapter, UI_PREGAME_SLOT_PRESET);
    return false;
}

bool UiPregameSlotDressLater(UiChModel* model, const UiChSummary& summary, const UiPregameSlotFiles& files) {
    if (!UiPregameSlotFilesReady(summary, files, false)) return false;
    const UiChModelCalls& cps = UiChModelCallsInUse();
    // Cleared after the readiness check, so a poll that comes too early leaves the starter outfit
    // on.
    model->ClearItems();
    for (unsigned i = 0; i < summary.equipmentCount && i < UI_CH_SUMMARY_MAX_EQUIPMENT; ++i) {
        const UiChSummaryItem& item = summary.equipment[i];
        if (cps.isItem(item.itemId)) model->SetItem(item.itemId, item.colour, item.extra);
    }
    return true;
}

void UiPregameSlotsUpdate(float elapsed, unsigned count, UiChModel* const* models, HGrLightZone zone,
                          TArray<HGrModel>* list) {
    UiChModelCallsInUse().updatePending();
    // Why the check: the model clock's upkeep works on the current device; without one nothing is drawn.
    if (GrDeviceIsCreated()) ModelAdvanceTime(elapsed);
    list->Trim(0);
    for (unsigned i = 0; i < count; ++i)
        if (models[i]) models[i]->Update(elapsed, list);
    if (zone) {
        if (list->Count()) GrModelsSetLightZone(list->Count(), list->Ptr(), zone);
    } else if (list->Count() && UiCharModelGetLightZone()) {
        // Why the check: a set without a zone of its own holds the shared lights; one that holds neither (a
        // set still loading) leaves the characters unlit rather than asserting.
        UiCharModelApplyLights(list->Count(), list->Ptr());
    }
    // The list is scratch for one frame: emptying it here leaves the caller no model handles that
    // could outlast their models.
    list->Trim(0);
}
