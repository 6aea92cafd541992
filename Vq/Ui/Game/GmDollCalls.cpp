// GmDollCalls.cpp: the doll's table of outside calls, bound to the composites, the model engine and the
// current device.
#include "Vq/Ui/Game/GmDollLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/StandIn.h"
#include "Engine/Model/MdlTexture.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/UiCharModel.h"

namespace {

// Adapts composite, model and device functions to the signatures of the GmDollCalls table, so that
// code using the table needs no direct tie to those modules. Callers fetch the table through
// GmDollCallsGet, which hands out a replacement if one is set and the real table otherwise. The
// small adapters fix arguments the doll never varies, such as the null device, and turn integer
// answers into bool; functions whose signature already fits go into the table directly.
constexpr unsigned GM_DOLL_FOCUS_KIND = 2;

// Kind 6 with flag 0 passes CPS_CREATE_UI alone; kind 7 with flag 1 passes all three flags.
HComposite GmDollCreatePlayer(uint32_t kind, uint32_t flag, uint32_t appearance, HModel* model) {
    // The composite module makes one kind of player figure; the kind and flag choose its creation flags.
    const uint32_t flags = CPS_CREATE_UI | (flag ? uint32_t(CPS_CREATE_LOADED_LINKS) : 0u) |
                           (kind == 7 ? uint32_t(CPS_CREATE_SKELETON_LIST_2) : 0u);
    const MathVec3 origin = {0, 0, 0};
    return CpsCreatePlayer(flags, 0, appearance, &origin, model, nullptr);
}

uint32_t GmDollDefaultAppearance() {
    return CharCliAppearancePack(3, 1);
}

bool GmDollSetAppearance(HComposite composite, uint32_t appearance) {
    return CpsUpdateAppearance(composite, appearance, nullptr) != 0;
}

// The two masks are complements, so each of the 32 bits is in exactly one of them: hideFlags 3
// passes 0xFFFFFFFC and 3.
void GmDollHideBasic(HComposite composite, uint32_t hideFlags) {
    CpsSetVisibility(composite, ~hideFlags, hideFlags, 0, 0);
}

HComposite GmDollDuplicate(HComposite composite) {
    return HandleCast<HComposite>(HandleDuplicate((HHandle)composite));
}

void GmDollCloseComposite(HComposite composite) {
    HandleClose((HHandle)composite);
}

void GmDollApplyDyes(HComposite composite, const GmDollDyeRecord* record, const void* second) {
    // The composite module keeps no dye records yet.
    StandInCall("CpsApplyDyes", "%p %p %p", (void*)composite, (const void*)record, second);
}

void GmDollCloseModel(HModel model) {
    HandleClose((HHandle)model);
}

bool GmDollModelReady(HModel model) {
    return ModelIsLoaded(model) && ModelIsPosed(model);
}

void GmDollAnimate(HModel model, float seconds, uint32_t flags, TArray<HGrModel>* batch) {
    ModelAnimate(model, seconds, batch, flags);
}

bool GmDollModelCamera(HModel model, MathVec3* position, float* size) {
    return ModelGetFocus(model, GM_DOLL_FOCUS_KIND, position, size) != 0;
}

// Each list falls back separately, so a point without a direction keeps its position.
void GmDollActionPoint(HModel model, uint32_t key, MathVec3* position, MathVec3* direction) {
    TArray<MathVec3> positions, directions;
    ModelGetActionPoints(model, key, &positions, &directions);
    *position = positions.Count() ? positions[0] : MathVec3{0, 0, 0};
    *direction = directions.Count() ? directions[0] : MathVec3{0, 1, 0};
}

float GmDollModelHeight(HModel model) {
    float radius = 0, maximum = 0, minimum = 0;
    ModelGetBounds(model, 0, &radius, &maximum, &minimum);
    return maximum - minimum;
}

// A scale outside the open range 0 to 10000, or a NaN, is dropped and the model keeps the scale it
// has.
void GmDollSetScale(HModel model, float scale) {
    if (scale > 0 && scale < 10000) ModelSetScale(model, scale);
}

unsigned GmDollDebugMode() {
    return GrDeviceGetDebugMode(nullptr);
}

void GmDollClearDepth() {
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 2, &black);
}

void GmDollDrawModels(unsigned count, const HGrModel* models) {
    GrDeviceDrawModels(nullptr, count, models, 0);
}

unsigned GmDollValidateMaterial(HGrMaterial material) {
    return GrDeviceValidateMaterial(nullptr, material);
}

const GmDollCalls* s_gmDollCalls;

} // namespace

// The list is positional and must follow the field order of GmDollCalls. The compiler can't catch
// a swap of modelScale and modelHeight, which share a signature.
GmDollCalls GmDollDefaultCalls() {
    return {GmDollCreatePlayer, GmDollDefaultAppearance, GmDollSetAppearance, GmDollHideBasic, GmDollDuplicate,
            GmDollCloseComposite, CpsGetModel, UiCharModelApplySlot, ItemCliValidate, GmDollApplyDyes, CpsSetItem,
            GmDollCloseModel, GmDollModelReady, GmDollAnimate, GmDollModelCamera, GmDollActionPoint, ModelGetScale,
            GmDollModelHeight, GmDollSetScale, ModelSetAlpha, ModelGetTexMode, GmDollDebugMode, GmDollClearDepth,
            GmDollDrawModels, GmDollValidateMaterial};
}

// The pointer is kept, not the table's contents, so the table must outlive its use here.
void GmDollSetCallsForTest(const GmDollCalls* calls) {
    s_gmDollCalls = calls;
}

// The real table is built on the first call and reused after that.
const GmDollCalls& GmDollCallsGet() {
    static const GmDollCalls s_real = GmDollDefaultCalls();
    return s_gmDollCalls ? *s_gmDollCalls : s_real;
}
