// UiPregameSlots.h: the pregame scene's character slot models: standing a model at the set's spot,
// dressing it from the slot's summary once the content files of its equipment are in the archive (the starter
// outfit until then), and the per-frame update that lights every model. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrLight.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSummary.h"

#include <cstdint>

class PreEnvironment;

constexpr unsigned UI_PREGAME_SLOT_PRESET = 14; // the colour preset of the starter outfit
constexpr uint32_t UI_PREGAME_SLOT_DOWNLOAD_FLAGS = 0x10;
constexpr uint32_t UI_PREGAME_SLOT_KIND_LINKED = 17; // shown only with flag A; linked when not an item
constexpr uint32_t UI_PREGAME_SLOT_KIND_HIDDEN = 19; // shown only with flag A

// The file calls of the scene (its table): files queued for download, and whether one is in the archive.
struct UiPregameSlotFiles {
    void (*queueFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    bool (*fileReady)(uint32_t fileId);
};

// The appearance word a slot's model shows: the summary's, or 0 when its appearance property 4 is 3 or more.
uint32_t UiPregameSlotAppearance(const UiChSummary& summary);
// Stands model at the set's spot (the origin facing +y without a set), idling on the plain standing idle
// from a random point.
void UiPregameSlotPlace(UiChModel* model, PreEnvironment* environment);
// Whether every content file of the summary's items is in the archive (none counts as ready); with request
// the files are queued for download first.
bool UiPregameSlotFilesReady(const UiChSummary& summary, const UiPregameSlotFiles& files, bool request);
// Sets model's appearance from summary and dresses it: the summary's equipment when its files are ready,
// else the starter outfit; false when the files are still to come (the caller retries with
// UiPregameSlotDressLater).
bool UiPregameSlotSetUp(UiChModel* model, const UiChSummary& summary, const UiPregameSlotFiles& files);
// A deferred slot: when the files are ready, the starter outfit gives way to the summary's items; true then.
bool UiPregameSlotDressLater(UiChModel* model, const UiChSummary& summary, const UiPregameSlotFiles& files);
// Once a frame: the composites waiting for parts, the model clock, then every model (null ones skipped)
// updated into list (emptied first), which goes to zone, or to the shared character lights without one.
void UiPregameSlotsUpdate(float elapsed, unsigned count, UiChModel* const* models, HGrLightZone zone,
                          TArray<HGrModel>* list);
