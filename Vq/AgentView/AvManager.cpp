// AvManager.cpp: the registry of the agent views: entering and removing them, the per-frame update in
// registry order, the spatial partition and the visibility marks of its cells, the render pass that
// collects the views' graphics models, the queries, and the alert count and state word.
#include "Vq/AgentView/AvManager.h"

#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvPick.h"
#include "Vq/AgentView/AvSelect.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstddef>

using IAgentView::CAgent;

namespace {

constexpr unsigned AV_MANAGER_CELL_TILES = 8;
constexpr unsigned AV_MANAGER_CELL_SHIFT = 3; // log2 of the tiles across a cell
constexpr float AV_MANAGER_CELL_UNITS = AV_MANAGER_CELL_TILES * PARTITION_TILE_UNITS;
constexpr unsigned AV_MANAGER_MAX_CELLS = 256; // across and down, as the partition allows
// The visibility level whose bits are as wide as a cell (level 0 bits cover 2 tiles).
constexpr unsigned AV_MANAGER_VIS_LEVEL = 2;
constexpr unsigned AV_MANAGER_VIS_BITS = MAP_CX >> AV_MANAGER_VIS_LEVEL;
constexpr unsigned AV_MANAGER_VIS_ROW_WORDS = (AV_MANAGER_VIS_BITS + 31) / 32;
constexpr float AV_MANAGER_REACH = 5000; // world units around the camera whose cells are marked
constexpr float AV_MANAGER_TWO_PI = 6.2831853f;
constexpr float AV_MANAGER_PULSE_RATE = 8;              // radians per second
constexpr unsigned AV_MANAGER_MAX_MODEL_INDEX = 0xFFFF; // the views keep 16-bit model-list places
constexpr float AV_MANAGER_MIN_RADIUS = 0.5f;

struct AvManagerState {
    TArray<CAgent*> registry; // by agent id; its count is one past the highest id with a view
    LIST_DECLARE(AvAgentLinks, m_managerLink) chars;
    LIST_DECLARE(AvAgentLinks, m_managerLink) others;
    CPartition partition;
    MathRect world = {};     // the partition's rectangle
    TArray<HModel> deferred; // closed at the next update
    TArray<HGrModel> models; // this frame's graphics models, one reference each
    uint32_t state = 0;
    uint32_t alerts = 0;
    uint32_t floatingTextStyle = 0;
    float pulsePhase = 0;
};
AvManagerState s_manager;

// The partition holds a view by its links, which hold its record at the entry offset.
void* AvManagerPartitionObject(CAgent* view) {
    return static_cast<AvAgentLinks*>(view);
}

void AvManagerEnterPartition(CAgent* view) {
    // Why: the partition takes an empty rectangle as lying outside the world; a view without a model (radius
    // 0) still stands in the cell under it.
    const float radius = fmaxf(view->Radius(), AV_MANAGER_MIN_RADIUS);
    s_manager.partition.InsertCircle(AvManagerPartitionObject(view), {view->m_position.x, view->m_position.y},
                                     radius);
}

CAgent* AvManagerFindOfType(uint32_t agent, uint32_t type) {
    CAgent* view = ManagerFindAgent(agent);
    return view && view->m_type == type ? view : nullptr;
}

bool AvManagerRectFits(const MathRect& rect) {
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) ||
        !std::isfinite(rect.y1))
        return false;
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0) return false;
    return roundf((rect.x1 - rect.x0) / AV_MANAGER_CELL_UNITS) < AV_MANAGER_MAX_CELLS &&
           roundf((rect.y1 - rect.y0) / AV_MANAGER_CELL_UNITS) < AV_MANAGER_MAX_CELLS;
}

void AvManagerCloseModels(TArray<HModel>* models) {
    for (unsigned i = 0; i < models->Count(); ++i) HandleClose((*models)[i]);
    models->Trim(0);
}

void AvManagerCloseGrModels(TArray<HGrModel>* models) {
    for (unsigned i = 0; i < models->Count(); ++i) HandleClose((*models)[i]);
    models->Trim(0);
}

bool AvManagerVisBit(const uint32_t* bits, unsigned x, unsigned y) {
    return x < AV_MANAGER_VIS_BITS && y < AV_MANAGER_VIS_BITS &&
           ((bits[y * AV_MANAGER_VIS_ROW_WORDS + (x >> 5)] >> (x & 31)) & 1);
}

// The cells within reach of the camera eye, as the partition counts them; false when none exist.
bool AvManagerCellsAroundEye(unsigned* column, unsigned* row, PartitionCellRect* cells) {
    const CPartition& partition = s_manager.partition;
    const MathRect& world = s_manager.world;
    if (!partition.DimX() || !partition.DimY()) return false;
    const MathVec3 eye = AvManagerGetCameraEye();
    const float x = fminf(fmaxf(eye.x, world.x0), world.x1), y = fminf(fmaxf(eye.y, world.y0), world.y1);
    *column = (unsigned)floorf((x - world.x0) / PARTITION_TILE_UNITS);
    *row = (unsigned)floorf((world.y1 - y) / PARTITION_TILE_UNITS);
    const unsigned cx = *column >> AV_MANAGER_CELL_SHIFT, cy = *row >> AV_MANAGER_CELL_SHIFT;
    const unsigned reach = partition.m_queryRadius;
    *cells = {cx > reach ? cx - reach : 0, cy > reach ? cy - reach : 0,
              cx + reach + 1 < partition.DimX() ? cx + reach + 1 : partition.DimX(),
              cy + reach + 1 < partition.DimY() ? cy + reach + 1 : partition.DimY()};
    return cells->x0 < cells->x1 && cells->y0 < cells->y1;
}

// A new stamp; every view in a cell near the camera that a visibility set shows gets it in that set's stamp.
void AvManagerMarkVisible() {
    CPartition& partition = s_manager.partition;
    const uint32_t stamp = ++partition.m_queryCounter;
    unsigned column, row;
    PartitionCellRect cells;
    if (!AvManagerCellsAroundEye(&column, &row, &cells)) return;
    const PartitionCellRect bits =
        PartitionCellsToVisBits(cells, column >> 5, row >> 5, partition.m_visLevel);
    const uint32_t* const sets[2] = {MapVisGetLevel(0, partition.m_visLevel, nullptr),
                                     MapVisGetLevel(1, partition.m_visLevel, nullptr)};
    for (unsigned y = 0; y < cells.y1 - cells.y0; ++y)
        for (unsigned x = 0; x < cells.x1 - cells.x0; ++x) {
            const bool marks[2] = {AvManagerVisBit(sets[0], bits.x0 + x, bits.y0 + y),
                                   AvManagerVisBit(sets[1], bits.x0 + x, bits.y0 + y)};
            if (!marks[0] && !marks[1]) continue;
            PartitionCell* cell = partition.GetCell(cells.x0 + x, cells.y0 + y);
            for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                PartitionEntry* entry = partition.EntryOf(tag->object);
                for (unsigned set = 0; set < 2; ++set)
                    if (marks[set]) entry->words[set] = stamp;
            }
        }
}

// Has the view render into the model list, takes a reference on what it appended and notes where it is.
void AvManagerRenderView(CAgent* view, float elapsed) {
    TArray<HGrModel>& models = s_manager.models;
    const unsigned first = models.Count();
    const unsigned drawn = view->Render(!AvManagerIsVisible(view), elapsed, &models);
    for (unsigned i = first; i < models.Count(); ++i)
        models[i] = HandleCast<HGrModel>(HandleDuplicate(models[i]));
    const unsigned count = models.Count() - first;
    // Why: picking reads the places as 16-bit numbers; a view past them is left out of the model ray tests
    // rather than pointed at another view's models.
    const bool noted = drawn && count && first + count <= AV_MANAGER_MAX_MODEL_INDEX;
    view->m_modelCount = noted ? (uint16_t)count : 0;
    view->m_modelFirst = noted ? (uint16_t)first : 0;
}

template <class List> void AvManagerRenderList(const List& list, float elapsed) {
    for (AvAgentLinks* links = list.Head(); links; links = list.Next(links))
        AvManagerRenderView(CAgent::FromLinks(links), elapsed);
}

} // namespace

// ---- Registry --------------------------------------------------------------------------------------------

CAgent* ManagerFindAgent(uint32_t agent) {
    return agent < s_manager.registry.Count() ? s_manager.registry[agent] : nullptr;
}

IAgentView::CChar* AvManagerFindChar(uint32_t agent) {
    return static_cast<IAgentView::CChar*>(AvManagerFindOfType(agent, AV_VIEW_CHAR));
}

CAgent* AvManagerFindGadget(uint32_t agent) {
    return AvManagerFindOfType(agent, AV_VIEW_GADGET);
}

CAgent* AvManagerFindItem(uint32_t agent) {
    return AvManagerFindOfType(agent, AV_VIEW_ITEM);
}

unsigned AvManagerRegistryCount() {
    return s_manager.registry.Count();
}

CAgent* const* AvManagerRegistry() {
    return s_manager.registry.Ptr();
}

void AvManagerAdd(CAgent* view) {
    ASSERT(view);
    TArray<CAgent*>& registry = s_manager.registry;
    const uint32_t agent = view->m_agentId;
    if (registry.Count() <= agent) {
        const unsigned count = registry.Count();
        registry.SetCount(agent + 1);
        for (unsigned id = count; id <= agent; ++id) registry[id] = nullptr;
    }
    registry[agent] = view;
    if (view->m_type == AV_VIEW_CHAR)
        s_manager.chars.LinkTail(view);
    else
        s_manager.others.LinkTail(view);
    AvManagerEnterPartition(view);
    AvManagerApplyNameTagMasks(view);
}

void AvManagerRemove(CAgent* view) {
    ASSERT(view);
    TArray<CAgent*>& registry = s_manager.registry;
    const uint32_t agent = view->m_agentId;
    ASSERT(agent < registry.Count() && registry[agent] == view);
    if (view->m_selectLink.IsLinked()) AvTargetCycleRemove(view);
    if (view->m_flags & AV_FLAG_HOVER) AvManagerHoverRemove(view);
    AvSelectOnViewRemoved(agent, view->m_type == AV_VIEW_CHAR);
    view->Flush();
    view->m_managerLink.Unlink();
    registry[agent] = nullptr;
    if (agent + 1 == registry.Count()) {
        unsigned count = agent;
        while (count && !registry[count - 1]) --count;
        registry.Trim(count);
    }
    s_manager.partition.Remove(AvManagerPartitionObject(view));
    delete view;
}

// ---- Frame -----------------------------------------------------------------------------------------------

void AvManagerUpdate(float elapsed) {
    AvManagerCloseModels(&s_manager.deferred);
    AvCharUpdateData(elapsed);
    if (AvCharIsSequenceCongested()) {
        LogMsg(LOG_ERROR, "Sequence queue congestion");
        AvCharFlushWorld();
        for (AvAgentLinks* links = s_manager.chars.Head(); links; links = s_manager.chars.Next(links))
            CAgent::FromLinks(links)->Flush();
    }
    for (unsigned id = 0; id < s_manager.registry.Count(); ++id) {
        CAgent* view = s_manager.registry[id];
        if (!view) continue;
        view->Update(elapsed);
        AvManagerEnterPartition(view);
    }
    // The world character is no registered view: its ground effects that an action released unbound (or
    // whose action went with its view) show in the frame too.
    if (IAgentView::CChar* world = AvCharGetWorld()) world->ApplyUnboundEffects();
}

void AvManagerCollectModels(float elapsed, TArray<HGrModel>* models) {
    ASSERT(models);
    s_manager.pulsePhase = fmodf(s_manager.pulsePhase + AV_MANAGER_PULSE_RATE * elapsed, AV_MANAGER_TWO_PI);
    AvManagerCloseGrModels(&s_manager.models);
    AvManagerMarkVisible();
    if (!s_manager.chars.Empty()) {
        const unsigned first = s_manager.models.Count();
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        AvManagerRenderList(s_manager.chars, elapsed);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        // Why: a character's render may move the transforms; what it drew is seen through the restored
        // camera.
        const unsigned added = s_manager.models.Count() - first;
        if (added) GrModelsSetCamera(added, s_manager.models.Ptr() + first);
    }
    AvManagerRenderList(s_manager.others, elapsed);
    for (unsigned i = 0; i < s_manager.models.Count(); ++i)
        models->Add(HandleCast<HGrModel>(HandleDuplicate(s_manager.models[i])));
}

bool AvManagerIsVisible(const CAgent* view) {
    const uint32_t stamp = s_manager.partition.m_queryCounter;
    return view->m_partition.words[0] == stamp || view->m_partition.words[1] == stamp;
}

float AvManagerGetPulsePhase() {
    return s_manager.pulsePhase;
}

HGrModel AvManagerGetFrameModel(unsigned index) {
    return index < s_manager.models.Count() ? s_manager.models[index] : nullptr;
}

void AvManagerDeferClose(HModel model) {
    ASSERT(model);
    s_manager.deferred.Add(model);
}

// ---- Queries ---------------------------------------------------------------------------------------------

void AvManagerEnumAgents(uint32_t mask, TArray<uint32_t>* agents) {
    AvManagerForEach([&](CAgent* view) {
        unsigned priority;
        if (view->Filter(mask, &priority)) agents->Add(view->m_agentId);
    });
}

void AvManagerQueryRegion(const MathRect& region, uint32_t mask, TArray<uint32_t>* agents) {
    CPartition& partition = s_manager.partition;
    partition.Query(partition.GetCellRect(region));
    const uint32_t stamp = ++partition.m_queryCounter;
    const TArray<PartitionCell*>& cells = partition.Result();
    for (unsigned i = 0; i < cells.Count(); ++i)
        for (IPartition::Tag* tag = cells[i]->tags.Head(); tag; tag = cells[i]->tags.Next(tag)) {
            PartitionEntry* entry = partition.EntryOf(tag->object);
            if (entry->words[0] == stamp) continue;
            entry->words[0] = stamp;
            CAgent* view = CAgent::FromLinks(static_cast<AvAgentLinks*>(tag->object));
            unsigned priority;
            if (view->Filter(mask, &priority)) agents->Add(view->m_agentId);
        }
}

// ---- Life ------------------------------------------------------------------------------------------------

void AvManagerStartup() {
    MathRect rect;
    MapGetRect(&rect);
    if (!AvManagerRectFits(rect)) {
        LogMsg(LOG_ERROR,
               "AvManagerStartup: map rectangle (%g, %g, %g, %g) cannot be partitioned; no view is placed",
               rect.x0, rect.y0, rect.x1, rect.y1);
        rect = {0, 0, 0, 0};
    }
    CPartition& partition = s_manager.partition;
    s_manager.world = rect;
    partition.m_entryOffset = offsetof(AvAgentLinks, m_partition);
    partition.Create(rect, AV_MANAGER_CELL_TILES);
    partition.m_visLevel = AV_MANAGER_VIS_LEVEL;
    partition.m_queryRadius = MathCeilUnsigned(AV_MANAGER_REACH / AV_MANAGER_CELL_UNITS);
    s_manager.state = 0;
    s_manager.alerts = 0;
    AvManagerFocusReset();
    AvPickReset();
}

void AvManagerShutdown() {
    TArray<CAgent*>& registry = s_manager.registry;
    // Removing the last view trims the trailing empty entries, so the last entry is always a view.
    while (registry.Count()) AvManagerRemove(registry[registry.Count() - 1]);
    AvManagerCloseModels(&s_manager.deferred);
    AvManagerCloseGrModels(&s_manager.models);
    registry.Clear();
    s_manager.deferred.Clear();
    s_manager.models.Clear();
    PartitionClear(&s_manager.partition);
}

// ---- Alert count, state word, observing ------------------------------------------------------------------

void AvManagerAlertAdd() {
    ++s_manager.alerts;
}

void AvManagerAlertRelease() {
    if (!s_manager.alerts) ASSERT_TEXT("s_refCountAlert");
    --s_manager.alerts;
}

bool AvManagerAlertActive() {
    return s_manager.alerts != 0;
}

void AvManagerSetState(uint32_t bits) {
    s_manager.state |= bits;
}

void AvManagerClearState(uint32_t bits) {
    s_manager.state &= ~bits;
}

uint32_t AvManagerTestState(uint32_t bits) {
    return s_manager.state & bits;
}

bool AvManagerIsObserving() {
    return AvModMissionIsObserver() || (s_manager.state & AV_STATE_NOT_OWN);
}

void AvManagerSetFloatingTextStyle(uint32_t value) {
    s_manager.floatingTextStyle = value;
}

uint32_t AvManagerGetFloatingTextStyle() {
    return s_manager.floatingTextStyle;
}
