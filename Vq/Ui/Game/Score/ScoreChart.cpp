// ScoreChart.cpp: the score chart window (score type list, scroll bar that follows new data at its end) and
// the history chart drawing every enabled team's line, the grid and the time labels in an orthographic view.
#include "Vq/Ui/Game/Score/ScoreChart.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Plots the teams' score history as ribbons over time, inside a window with a score type list and
// a scroll bar. The window holds no scores: it turns list and bar notifications into messages to
// the chart, and the chart reports its scroll range back by notification. The chart reads its data
// through ScoreCallsGet, builds models in chart units and scrolls by shifting an orthographic
// view. A new type, size, position or slice only marks the ribbons stale, and the next prepare
// message rebuilds them before drawing. A replaced history rebuilds the teams and their ribbons at
// once.
constexpr float SCORE_HISTORY_WIDTH = 512, SCORE_HISTORY_HEIGHT = 256;
constexpr uint32_t SCORE_HUD_MATERIAL_FLAGS = 0x020003E0;
constexpr uint32_t SCORE_BACKGROUND = 0xC0000000, SCORE_LABEL_COLOUR = 0xFFFFEAB8;
constexpr uint32_t SCORE_DASH = 0xFF808080, SCORE_WHITE = 0xFFFFFFFF;
constexpr uint32_t SCORE_SORT_BACKGROUND = 4, SCORE_SORT_SERIES = 6;
constexpr uint32_t SCORE_SERIES_ALPHA = 192;
constexpr float SCORE_LABEL_HEIGHT = 7, SCORE_TICK_STRIP = 8, SCORE_DASH_STRIP = 4;
constexpr uint32_t SCORE_TEXTURE_FLAGS = 0x20;
constexpr uint32_t SCORE_RIBBON_FVF = GR_FVF_POSITION;
constexpr uint32_t SCORE_SCROLL_STYLE = 0x2000, SCORE_LIST_STYLE = 0x300;
constexpr int32_t SCORE_STEP_LINE = 32, SCORE_STEP_PAGE = 128;
constexpr float SCORE_CHART_MARGIN = 4;

// The score types of the drop list in their order: item data and text id.
struct ScoreTypeRow {
    uint32_t type, text;
};
// Row order differs from type number: row 0 carries type 2. Code reacting to a selection therefore
// has to read the item data, as OnNotify does, and not use the row index.
constexpr ScoreTypeRow s_scoreTypes[SCORE_TYPES] = {{2, 53736}, {0, 53227}, {1, 53228}};

uint32_t s_lastScoreType = 2;

// A one-layer material over a texture of its own, blended.
HGrMaterial ScoreMaterial(HGrTexture texture, uint32_t sortOrder) {
    const uint32_t operation = 7, layerFlags = 0;
    return GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, nullptr, SCORE_HUD_MATERIAL_FLAGS,
                            sortOrder);
}

// Wraps a single colour in a texture so that flat areas and ribbons share the textured material
// path. The local texture handle is closed once the material is made; the caller closes the
// material.
HGrMaterial ScoreColourMaterial(uint32_t argb, uint32_t sortOrder) {
    HGrTexture texture = GrTextureCreateColor(&argb);
    HGrMaterial material = ScoreMaterial(texture, sortOrder);
    HandleClose(texture);
    return material;
}

// A quad from (x0, y0) to (x1, y1) whose texture repeats every repeat.x by repeat.y units.
struct ScoreQuadVertex {
    float x, y, z, u, v;
};
HGrGeoset ScoreStrip(float x0, float y0, float x1, float y1, MathVec2 repeat) {
    // The number of repeats across the quad: a strip 544 units long with a repeat of 8 gets u =
    // 68, so 68 dashes.
    const float u = (x1 - x0) / repeat.x, v = (y1 - y0) / repeat.y;
    // v falls from the lower edge to 0 at the upper one, since y grows upward while texel rows
    // count downward: row 0 lies along y1.
    const ScoreQuadVertex vertices[4] = {
        {x0, y0, 0, 0, v}, {x1, y0, 0, u, v}, {x1, y1, 0, u, 0}, {x0, y1, 0, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6, indices, 0);
}

// The left four of eight columns are coloured and the rest stay zero, hence transparent. Repeated
// every 8 units this gives dashes of 4 units with gaps of 4.
HGrTexture ScoreDashTexture() {
    uint32_t texels[4][8] = {};
    for (auto& row : texels)
        for (unsigned x = 0; x < 4; ++x) row[x] = SCORE_DASH;
    const GrImageDims dims = {8, 4};
    return GrTextureCreate(texels, GR_FORMAT_ARGB8888, &dims, 1, SCORE_TEXTURE_FLAGS);
}

// Transparent but for its middle row and its first column from row 1 to row 7: the axis with one tick.
HGrTexture ScoreTickTexture() {
    uint32_t texels[8][32] = {};
    for (unsigned x = 0; x < 32; ++x) texels[4][x] = SCORE_WHITE;
    for (unsigned y = 1; y < 8; ++y) texels[y][0] = SCORE_WHITE;
    const GrImageDims dims = {32, 8};
    return GrTextureCreate(texels, GR_FORMAT_ARGB8888, &dims, 1, SCORE_TEXTURE_FLAGS);
}

// Goes through the shared world transform and leaves it changed, so code that needs another one
// sets it first, as LoadTeams and OnRender3D do with the identity.
void ScoreTranslate(HGrModel model, float x) {
    const MathVec3 offset = {x, 0, 0};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    GrModelSetTransform(model, 0);
}

// Moves the scroll bar's position by delta; the bar keeps it within its range.
void ScoreScrollBy(uint32_t bar, int32_t delta) {
    // Why wide: a range from the server reaches near the top of int32_t, where a step would overflow.
    const int64_t position = (int64_t)CtlScrollGetPos(bar) + delta;
    CtlScrollSetPos(bar, (int32_t)std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
}

// ---- History chart

class ScoreHistory : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        if (record && record->style) *record->style |= FRAME_STYLE_3D;
    }

    ~ScoreHistory() override { Free(); }

    void OnCreate(uintptr_t record) override {
        const uint32_t type = (uint32_t) * (const uintptr_t*)record;
        // Creation has no earlier type to keep, so a bad one falls back to 0; the type message
        // instead ignores a bad value and leaves the current type in place.
        m_scoreType = type < SCORE_TYPES ? type : 0;
        if (type >= SCORE_TYPES)
            LogMsg(LOG_ERROR, "ScoreHistoryProc: score type %u is not one of 0 to 2; type 0 shown", type);
        // The font has to exist before BuildLabels, which shows no labels without it. Sizes are
        // still the 512 by 256 defaults here; a layout with another size rebuilds what depends on
        // them.
        m_font = GrFontCreateDefault();
        BuildBackground();
        BuildGrid();
        BuildLabels();
        LoadTeams();
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        FrameSubscribeMsg(frameId, SCORE_UI_MSG_HISTORY_SET);
        FrameSubscribeMsg(frameId, SCORE_UI_MSG_HISTORY_SLICE);
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }

    // The destructor frees again. That second pass finds empty arrays and null handles, so nothing
    // is closed twice; anything new that Free releases must be reset in the same way.
    void OnDestroy() override { Free(); }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Background, grid and label list are rebuilt right away, while the ribbons wait for
        // OnPrepare through m_dirty.
        if (layout.width != m_width || layout.height != m_height) {
            m_width = layout.width, m_height = layout.height;
            BuildGrid();
            BuildBackground();
            BuildLabels();
            m_dirty = true;
        }
        // LoadTeams leaves its range report to this point. During OnCreate the width is still the
        // default and the window has not yet created its scroll bar, so a notification sent then
        // would be dropped.
        if (!m_dataChanged) return;
        m_dataChanged = false;
        TArray<uint32_t> values;
        // The first team's slice count stands for the whole history. Without teams the array stays
        // empty and the range is 0; 300 slices in a chart 512 wide give 2 x 300 - 512 = 88.
        if (m_teams.Count()) ScoreCallsGet().values(m_teams[0], m_scoreType, &values);
        FrameNotify(frameId, SCORE_HISTORY_NOTIFY_RANGE, ScoreHistoryScrollRange(values.Count(), m_width), 0);
    }

    void OnPrepare(uintptr_t) override {
        // Several changes between two prepare messages cost one rebuild, since each of them only
        // sets the flag.
        if (!m_dirty) return;
        for (unsigned i = 0; i < m_series.Count(); ++i) BuildSeries(i);
        m_dirty = false;
    }

    void OnRender3D(uintptr_t) override {
        TArray<HGrModel> draw;
        if (m_background) draw.Add(m_background);
        if (m_grid) draw.Add(m_grid);
        for (unsigned i = 0; i < m_inView.Count(); ++i) draw.Add(m_inView[i]);
        // Team visibility is tested at draw time, so the enable message needs no rebuild and a
        // hidden team's ribbon stays up to date.
        for (unsigned i = 0; i < m_series.Count(); ++i)
            if (m_teamEnable[i] && m_series[i].model) draw.Add(m_series[i].model);
        if (!draw.Count()) return;
        // Projection and view are saved here and restored by the two pops below, so a return added
        // between them would leave both stacks unbalanced. The world transform is overwritten
        // without being saved.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        // The view window itself moves along the time axis: at scroll 100 and width 512 it shows x
        // from 100 to 612. Labels can thus keep their own x, while background and grid are moved
        // along in Scroll.
        const MathRect ortho = {(float)m_scroll, 0, (float)m_scroll + m_width, m_height};
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &ortho, 1.0f);
        GrModelsSetCamera(draw.Count(), draw.Ptr());
        GrDeviceDrawModels(nullptr, draw.Count(), draw.Ptr(), 0);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case SCORE_CHART_MSG_ENABLE:
            if (msg) {
                const uint32_t* words = (const uint32_t*)msg;
                // The index counts teams in the order LoadTeams found them; one past the end is
                // ignored without a log entry.
                if (words[0] < m_teamEnable.Count()) m_teamEnable[words[0]] = words[1] != 0;
            }
            return true;
        case SCORE_HISTORY_MSG_TYPE:
            if (msg >= SCORE_TYPES) {
                LogMsg(LOG_ERROR, "ScoreHistoryProc: score type %u is not one of 0 to 2; ignored",
                       (unsigned)msg);
                return true;
            }
            m_scoreType = (uint32_t)msg;
            m_dirty = true;
            BuildLabels();
            return true;
        case SCORE_HISTORY_MSG_SCROLL:
            Scroll((int32_t)msg);
            return true;
        case SCORE_UI_MSG_HISTORY_SET:
            LoadTeams();
            return true;
        case SCORE_UI_MSG_HISTORY_SLICE:
            m_dirty = true;
            // The record carries the new slice count, so the range is reported at once without
            // fetching values. With no record the ribbons are still refreshed, but the range stays
            // as it was.
            if (msg)
                FrameNotify(frameId, SCORE_HISTORY_NOTIFY_RANGE,
                            ScoreHistoryScrollRange(*(const uint32_t*)msg, m_width), 0);
            return true;
        default:
            return false;
        }
    }

private:
    struct Series {
        HGrDynaset dynaset;
        HGrModel model;
    };
    // A cached time label, found again by its time in seconds. m_labels owns the model; m_inView
    // merely borrows it.
    struct Label {
        uint32_t seconds;
        HGrModel model;
    };

    // m_inView is emptied without closing its handles, because they are the same ones m_labels has
    // just closed.
    void Free() {
        FreeSeries();
        for (unsigned i = 0; i < m_labels.Count(); ++i) HandleClose(m_labels[i].model);
        m_labels.Trim(0);
        m_inView.Trim(0);
        HandleCloseIfValid(m_background);
        HandleCloseIfValid(m_grid);
        HandleCloseIfValid(m_font);
        m_background = nullptr, m_grid = nullptr, m_font = nullptr;
    }

    // Leaves m_teams and m_teamEnable alone. A caller that goes on using the chart has to refill
    // all three arrays together, as LoadTeams does, because they share one index.
    void FreeSeries() {
        for (unsigned i = 0; i < m_series.Count(); ++i) {
            HandleClose(m_series[i].model);
            HandleClose(m_series[i].dynaset);
        }
        m_series.Trim(0);
    }

    void Scroll(int32_t position) {
        if (position < 0) {
            LogMsg(LOG_ERROR, "ScoreHistoryProc: scroll position %d is negative; ignored", position);
            return;
        }
        // Two scroll units make a slice, so the position is rounded down to an even number: 101
        // becomes 100 and the ribbon starts with slice 50.
        m_scroll = (uint32_t)position & ~1u;
        m_dirty = true;
        BuildLabels();
        if (m_background) ScoreTranslate(m_background, (float)m_scroll);
        // The grid moves in whole label columns so that its ticks stay on the labels: at scroll
        // 100 it starts at 96. The dashes also keep their place, as 32 is a multiple of their 8
        // unit period.
        if (m_grid) ScoreTranslate(m_grid, (float)ScoreHistoryFirstLabel(m_scroll));
    }

    // Replaces every series with those of the current teams. All teams come back enabled, so
    // earlier enable messages do not survive a replaced history.
    void LoadTeams() {
        FreeSeries();
        m_teams.Trim(0);
        m_teamEnable.Trim(0);
        const ScoreCalls& calls = ScoreCallsGet();
        unsigned index = 0;
        // Team id 0 ends the enumeration, which is also what arrives when there is no character
        // context; the chart then shows only its background, grid and labels.
        while (const uint32_t team = calls.nextTeam(&index)) {
            m_teams.Add(team);
            m_teamEnable.Add(1);
        }
        for (unsigned i = 0; i < m_teams.Count(); ++i) {
            // The team colour's own alpha is dropped for 192, which lets crossing lines and the
            // grid show through.
            const uint32_t argb = (calls.teamArgb(m_teams[i]) & 0x00FFFFFF) | SCORE_SERIES_ALPHA << 24;
            HGrMaterial material = ScoreColourMaterial(argb, SCORE_SORT_SERIES);
            Series series;
            series.dynaset = GrDynasetCreate(SCORE_RIBBON_FVF, 0);
            // The model refers to the dynaset as its geometry, so BuildSeries can later refill the
            // vertices and indices without making a new model.
            HGrGeoset geoset = HandleCast<HGrGeoset>((HHandle)series.dynaset);
            series.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            HandleClose(material);
            // Ribbon vertices already contain the scroll offset, so the model needs the identity;
            // another transform left in the world slot would displace the line.
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(series.model, 0);
            m_series.Add(series);
            // The series has to be in m_series first, because BuildSeries looks up its dynaset by
            // index.
            BuildSeries(i);
        }
        m_dataChanged = true;
        FrameInvalidateLayout(frameId);
    }

    // Fetches the team's values again and refills its dynaset from m_ribbon, a buffer shared by
    // all series to avoid new arrays on each rebuild. The index must be valid in both m_teams and
    // m_series.
    void BuildSeries(unsigned i) {
        TArray<uint32_t> values;
        ScoreCallsGet().values(m_teams[i], m_scoreType, &values);
        ScoreHistoryBuildRibbon(values.Ptr(), values.Count(), m_scroll, m_width, m_height, &m_ribbon);
        HGrDynaset dynaset = m_series[i].dynaset;
        const unsigned count = m_ribbon.vertices.Count();
        // The bounds start as the visible area and grow in y with the vertices: a value of 255
        // puts the centre at the top edge and the ribbon's upper edge up to 1.5 units above it.
        MathVec3 boxMin = {(float)m_scroll, 0, 0}, boxMax = {(float)m_scroll + m_width, m_height, 0};
        if (count) {
            std::memcpy(GrDynasetLockVertices(dynaset, count), m_ribbon.vertices.Ptr(),
                        count * sizeof(MathVec3));
            for (unsigned v = 0; v < count; ++v) {
                boxMin.y = std::min(boxMin.y, m_ribbon.vertices[v].y);
                boxMax.y = std::max(boxMax.y, m_ribbon.vertices[v].y);
            }
        } else {
            // Fewer than two slices give an empty ribbon. Locking zero vertices and setting zero
            // indices clears the line drawn before.
            GrDynasetLockVertices(dynaset, 0);
        }
        GrDynasetUnlockVertices(dynaset, &boxMin, &boxMax);
        GrDynasetSetIndices(dynaset, m_ribbon.indices.Count(),
                            m_ribbon.indices.Count() ? m_ribbon.indices.Ptr() : nullptr);
    }

    // Built at x = 0 and then moved to the scroll position, so that the rectangle fills the view
    // wherever it stands.
    void BuildBackground() {
        HandleCloseIfValid(m_background);
        HGrMaterial material = ScoreColourMaterial(SCORE_BACKGROUND, SCORE_SORT_BACKGROUND);
        const MathRect rect = {0, 0, m_width, m_height};
        m_background = GrBuildModelRect(&rect, 0, 0, material);
        HandleClose(material);
        ScoreTranslate(m_background, (float)m_scroll);
    }

    void BuildGrid() {
        HandleCloseIfValid(m_grid);
        // The extra label step covers the grid's start left of the view. At scroll 100 and width
        // 512 the grid runs from 96 to 640, past the view's right edge at 612.
        const float a = m_height - SCORE_HISTORY_AXIS, right = m_width + SCORE_HISTORY_LABEL_STEP;
        // The three dashed lines as one geoset of three strips, the time axis as a second.
        HGrGeoset dashes[3];
        for (unsigned i = 0; i < 3; ++i) {
            // The lines mark a quarter, half and three quarters of the value scale above the label
            // strip. At height 256 that is a = 244 and y = 73, 134 and 195.
            const float y = SCORE_HISTORY_AXIS + a * 0.25f * (float)(i + 1);
            // A texel a unit, as the time axis: the dashes are as thick as the texture is high, centred on
            // the line.
            dashes[i] = ScoreStrip(0, y - SCORE_DASH_STRIP / 2, right, y + SCORE_DASH_STRIP / 2,
                                   {8, SCORE_DASH_STRIP});
        }
        HGrTexture dash = ScoreDashTexture(), tick = ScoreTickTexture();
        HGrMaterial materials[4] = {ScoreMaterial(dash, 0), ScoreMaterial(dash, 0), ScoreMaterial(dash, 0),
                                    ScoreMaterial(tick, 0)};
        // The axis row (texel row 4) lies on the chart's label line; the ticks rise from it.
        HGrGeoset geosets[4] = {dashes[0], dashes[1], dashes[2],
                                ScoreStrip(0, SCORE_HISTORY_AXIS - 4, right,
                                           SCORE_HISTORY_AXIS + SCORE_TICK_STRIP - 4,
                                           {SCORE_HISTORY_LABEL_STEP, SCORE_TICK_STRIP})};
        m_grid = GrModelCreate(4, geosets, materials, nullptr, nullptr);
        // The local handles are released once the model exists; the two textures follow after the
        // loop because the first three materials share one of them.
        for (unsigned i = 0; i < 4; ++i) {
            HandleClose(geosets[i]);
            HandleClose(materials[i]);
        }
        HandleClose(dash);
        HandleClose(tick);
        ScoreTranslate(m_grid, (float)ScoreHistoryFirstLabel(m_scroll));
    }

    // Returns the label for column x, building it at most once while the model can be made. A
    // failed build returns null and is not cached, so the next call tries again. The cache keeps
    // the handle, so callers must not close it.
    HGrModel LabelModel(uint32_t x) {
        // The product is taken in 64 bits because x * 30 passes 32 bits from about 143 million on.
        // Columns are multiples of 32, so each has its own time: 96 gives 90 seconds.
        const uint32_t seconds = (uint32_t)((uint64_t)x * 30 / 32);
        for (unsigned i = 0; i < m_labels.Count(); ++i)
            if (m_labels[i].seconds == seconds) return m_labels[i].model;
        wchar text[24];
        ScoreHistoryLabelText(x, text, 24);
        const MathVec3 position = {(float)x, 0, 0};
        // The rectangle depends on x alone and not on chart size or scroll position, which is why
        // cached labels stay usable after a resize or a scroll.
        const MathRect rect = {(float)x, 0, (float)x + 64, SCORE_HISTORY_AXIS};
        const uint32_t colour = SCORE_LABEL_COLOUR;
        HGrModel model = GrFontBuildModel(m_font, text, 24, SCORE_LABEL_HEIGHT, &position, &rect, &colour, 0);
        if (model) m_labels.Add({seconds, model});
        return model;
    }

    // Rebuilds the list of visible labels only; labels that leave the view stay cached. At scroll
    // 100 and width 512 it collects 18 columns, from 96 to 640.
    void BuildLabels() {
        m_inView.Trim(0);
        if (!m_font) return;
        const uint32_t first = ScoreHistoryFirstLabel(m_scroll);
        const unsigned count = ScoreHistoryLabelCount(m_scroll, m_width);
        for (unsigned i = 0; i < count; ++i)
            if (HGrModel model = LabelModel(first + 32 * i)) m_inView.Add(model);
    }

    float m_width = SCORE_HISTORY_WIDTH, m_height = SCORE_HISTORY_HEIGHT;
    uint32_t m_scoreType = 0;
    // Even and never above INT32_MAX: Scroll is its only writer, refuses negative positions and
    // clears the low bit.
    uint32_t m_scroll = 0;
    // m_teams, m_teamEnable and m_series run in parallel: entry i of each belongs to the same
    // team.
    TArray<uint32_t> m_teams;
    TArray<uint8_t> m_teamEnable;
    TArray<Series> m_series;
    TArray<Label> m_labels;
    TArray<HGrModel> m_inView;
    ScoreRibbon m_ribbon;
    HGrModel m_background = nullptr, m_grid = nullptr;
    HGrFont m_font = nullptr;
    // m_dirty asks OnPrepare for new ribbons; m_dataChanged asks OnLayout to report the scroll
    // range.
    bool m_dirty = true, m_dataChanged = true;
};

// ---- Window

class ScoreChart : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc, s_lastScoreType, u"History");
        if (const uint32_t list = FrameCreate(frameId, SCORE_LIST_STYLE, SCORE_CHART_CHILD_TYPES,
                                              UiCtlDropListSkinProc, 0, u"ScoreDroplist")) {
            for (const ScoreTypeRow& row : s_scoreTypes)
                CtlDropListAddItem(list, TextGet(row.text), row.type);
            for (unsigned i = 0; i < SCORE_TYPES; ++i)
                if (s_scoreTypes[i].type == s_lastScoreType) CtlDropListSetSelection(list, (int32_t)i);
        }
        if (const uint32_t bar = FrameCreate(frameId, SCORE_SCROLL_STYLE, SCORE_CHART_CHILD_SCROLL,
                                             UiCtlScrollSkinProc, 0, u"Scrollbar")) {
            // The range stays empty until the chart's first notification, which OnRange turns into
            // the real one.
            CtlScrollSetRange(bar, {0, 0});
            // Why: the range runs 32 units past the chart's own (one label column); a page of that size
            // makes the bar's end the chart's end, so a view there meets the test for following new data.
            CtlScrollSetSize(bar, SCORE_STEP_LINE);
            CtlScrollSetPos(bar, 0);
        }
    }

    // With y upward the bar sits at the bottom, the list at the top and the chart between them, 4
    // units from each. A window 300 high with a list of 20 and a bar of 16 leaves a chart from y =
    // 20, 256 high. A missing child counts as size zero.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        MathVec2 listSize = {0, 0}, barSize = {0, 0};
        const uint32_t list = FrameGetChild(frameId, SCORE_CHART_CHILD_TYPES);
        const uint32_t bar = FrameGetChild(frameId, SCORE_CHART_CHILD_SCROLL);
        if (list) FrameMeasure(&listSize, list, {w, 0});
        if (bar) FrameMeasure(&barSize, bar, {w, 0});
        if (list)
            FrameSetRect(list, {0, h - listSize.y}, {std::min(w, std::max(listSize.x, w / 2)), listSize.y});
        if (bar) FrameSetRect(bar, {0, 0}, {w, barSize.y});
        const float chartBottom = barSize.y + SCORE_CHART_MARGIN;
        // In a window too low for list and bar the chart shrinks to height 0 instead of getting a
        // negative one.
        const float chartHeight = std::max(0.0f, h - listSize.y - SCORE_CHART_MARGIN - chartBottom);
        if (const uint32_t chart = FrameGetChild(frameId, SCORE_CHART_CHILD_HISTORY))
            FrameSetRect(chart, {0, chartBottom}, {w, chartHeight});
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const uint32_t chart = FrameGetChild(frameId, SCORE_CHART_CHILD_HISTORY);
        const uint32_t bar = FrameGetChild(frameId, SCORE_CHART_CHILD_SCROLL);
        switch (notify.childCode) {
        case SCORE_CHART_CHILD_TYPES: {
            if (notify.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
            const uint32_t type = CtlDropListGetItemData(notify.childId, (uint32_t)notify.wparam);
            ASSERT(type < SCORE_TYPES);
            // Stored before the chart is told and even if there is no chart, so the choice holds
            // for the next window.
            s_lastScoreType = type;
            if (chart) FrameSendMsg(chart, SCORE_HISTORY_MSG_TYPE, type, nullptr);
            return;
        }
        case SCORE_CHART_CHILD_SCROLL: {
            if (!bar) return;
            switch (notify.notifyId) {
            case CTL_SCROLL_NOTIFY_LINE_NEXT:
                ScoreScrollBy(bar, SCORE_STEP_LINE);
                break;
            case CTL_SCROLL_NOTIFY_LINE_PREV:
                ScoreScrollBy(bar, -SCORE_STEP_LINE);
                break;
            case CTL_SCROLL_NOTIFY_PAGE_NEXT:
                ScoreScrollBy(bar, SCORE_STEP_PAGE);
                break;
            case CTL_SCROLL_NOTIFY_PAGE_PREV:
                ScoreScrollBy(bar, -SCORE_STEP_PAGE);
                break;
            case CTL_SCROLL_NOTIFY_POSITION:
                CtlScrollSetPos(bar, (int32_t)notify.wparam);
                break;
            default:
                return;
            }
            // The position is read back from the bar, not computed, because the bar may have
            // limited the requested step; chart and bar then agree on it.
            if (chart) FrameSendMsg(chart, SCORE_HISTORY_MSG_SCROLL, (uint32_t)CtlScrollGetPos(bar), nullptr);
            return;
        }
        case SCORE_CHART_CHILD_HISTORY:
            if (notify.notifyId == SCORE_HISTORY_NOTIFY_RANGE && bar)
                OnRange((uint32_t)notify.wparam, chart, bar);
            return;
        default:
            return;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != SCORE_CHART_MSG_ENABLE) return false;
        if (const uint32_t chart = FrameGetChild(frameId, SCORE_CHART_CHILD_HISTORY))
            FrameSendMsg(chart, SCORE_CHART_MSG_ENABLE, msg, nullptr);
        return true;
    }

private:
    // A chart viewed at its end keeps following new data; one scrolled back only sees its range grow.
    void OnRange(uint32_t range, uint32_t chart, uint32_t bar) {
        // The cap leaves room for two additions of 32, the one here and the one at the jump below:
        // INT32_MAX - 64 + 32 + 32 is just INT32_MAX.
        const int32_t newMax = (int32_t)std::min<uint32_t>(range, INT32_MAX - 64) + SCORE_STEP_LINE;
        CtlScrollRange old = {0, 0};
        CtlScrollGetRange(bar, &old);
        if (newMax == old.max) return;
        // Read before the new range is set, so that the test below compares the old position with
        // the old end.
        const int32_t position = CtlScrollGetPos(bar);
        CtlScrollSetRange(bar, {0, newMax});
        // With range 88 the old maximum is 120 and the bar's end 88. At position 88, a new range
        // of 90 gives 122, which is above 120, so the view moves on; at position 40 it stays. A
        // bar still at {0, 0} passes the first test, so a newly opened chart jumps to its end.
        if (position >= old.max - SCORE_STEP_LINE && newMax > position + SCORE_STEP_LINE) {
            // Aims past the end on purpose and lets the bar limit it to its last position, which
            // is then read back for the chart.
            CtlScrollSetPos(bar, newMax + SCORE_STEP_LINE);
            if (chart) FrameSendMsg(chart, SCORE_HISTORY_MSG_SCROLL, (uint32_t)CtlScrollGetPos(bar), nullptr);
        }
    }
};

} // namespace

uint32_t ScoreChartLastType() {
    return s_lastScoreType;
}

int32_t ScoreChartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ScoreChart>::Proc(hdr, msg, result);
}

int32_t ScoreHistoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ScoreHistory>::Proc(hdr, msg, result);
}
