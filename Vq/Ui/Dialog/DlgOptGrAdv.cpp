// DlgOptGrAdv.cpp: the advanced graphics panel: its controls and their item tables, reading the device, the
// map, the agent views and the preferences into them, applying them back in one pass, and the automatic
// detection from the device's capabilities.
#include "Vq/Ui/Dialog/DlgOptGrAdv.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgOptGr.h"
#include "Vq/Ui/Dialog/DlgOptPage.h"
#include "Vq/Ui/Ui.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace {

// Device metrics, map and agent-view preferences the panel reads and writes.
constexpr unsigned ADV_METRIC_GAMMA = 4, ADV_METRIC_SHADER = 9, ADV_METRIC_FILTER = 12,
                   ADV_METRIC_TEXTURE = 13, ADV_METRIC_VSYNC = 15;
// Map preference ids for MapGetPref and MapSetPref. AdvRead takes reflections and terrain from the
// map but the no-LOD box from the preference flag, while AdvApply writes all three to both places.
constexpr unsigned ADV_MAP_PREF_REFLECTIONS = 1, ADV_MAP_PREF_TERRAIN = 2, ADV_MAP_PREF_NO_LOD = 3;
// Index given to PrGetFlag and PrSetFlag for the player-resolution box. That setting lives in the
// preferences alone here, so the panel makes no device or map call for it.
constexpr uint32_t ADV_FLAG_PLAYER_RESOLUTION = 82;
// The bits of `changed`: which device settings the next apply writes.
constexpr uint32_t ADV_CHANGED_GAMMA = 1, ADV_CHANGED_SHADER = 2, ADV_CHANGED_TEXTURE = 4,
                   ADV_CHANGED_VSYNC = 8, ADV_CHANGED_ALL = 0xFFFFFFFF;

constexpr uint32_t ADV_LABEL_STYLE = 0x20000;
constexpr uint32_t ADV_CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX;
constexpr uint32_t ADV_DETECT_STYLE = 0x440000;
constexpr uint32_t ADV_LABEL_COLOUR = 0xFFFFEAB8;
constexpr int32_t ADV_HEADER_TEXT_STYLE = 8, ADV_INTERFACE_TEXT_STYLE = 3;
constexpr unsigned ADV_TEXT_HEADER = 1366, ADV_TEXT_DETECT = 1367, ADV_TEXT_INTERFACE = 1370,
                   ADV_TEXT_INTERFACE_NAME = 1372;
// ADV_LABEL_EXTRA is added to the widest measured label before ADV_LABEL_MAX caps the sum: a
// widest label of 180 gives a column of 205, one of 290 gives 300 and not 315.
constexpr float ADV_LABEL_EXTRA = 25, ADV_LABEL_MAX = 300, ADV_ROW_SPACING = 3, ADV_GROUP_SPACING = 5;
constexpr uint32_t ADV_TIMER_RELAYOUT = 0;
// Slider steps are whole, so this is the nearest step below 1.0: 166 / 1000 * 3 + 0.5 = 0.998,
// while 167 would give 1.001. It is also the step DlgOptGrAdvGammaFromMetric returns for the
// metric 65536.
constexpr int32_t ADV_GAMMA_ONE = 166; // gamma 1.0 on the slider

// One drop-list entry: the id of its text and the setting's value, which is stored as the item's
// data. Selections are matched by this value and not by position, so items can be reordered
// without changing what is saved.
struct AdvItem {
    unsigned text;
    uint32_t value;
};
// The values start at 1. A stored terrain quality of 0 matches no item, so AdvSelectValue would
// leave the list's selection as it is.
constexpr AdvItem ADV_TERRAIN_ITEMS[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr AdvItem ADV_REFLECTION_ITEMS[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// The values run downwards, so position and value differ: the first item (index 0) stands for the
// value 2 and the last (index 2) for 0.
constexpr AdvItem ADV_TEXTURE_ITEMS[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr AdvItem ADV_SHADOW_ITEMS[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
constexpr AdvItem ADV_SHADER_ITEMS[] = {{44169, 1}, {44170, 2}, {44171, 3}};
// The values 0 to 3 have to cover the range that AdvRead clamps the preference to, or a clamped
// value could find no item.
constexpr AdvItem ADV_FPS_ITEMS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

// The seven label and control rows, in order.
struct AdvRow {
    // The code the label child is created with. BuildLayout looks the label up by it again to
    // measure it and to place it beside its control.
    uint32_t labelCode;
    const wchar* labelName;
    unsigned labelText;
    uint32_t controlCode;
    const wchar* controlName;
    const AdvItem* items; // null: the gamma slider
    // Written by hand in the table, so it must follow the length of the item array: AdvCreate
    // reads exactly this many entries. It is 0 for the slider, which has no items.
    unsigned itemCount;
};
// AdvCreate and BuildLayout both walk this table, so a row added here is created and placed
// without further code. It still needs its own lines in AdvRead, AdvApply and AdvNotify to be
// loaded, saved and heard.
constexpr AdvRow ADV_ROWS[] = {
    {1, u"TxtTerrainQlty", 1388, DLG_OPT_GR_ADV_CHILD_TERRAIN, u"CboTerrainQlty", ADV_TERRAIN_ITEMS, 3},
    {2, u"TxtReflectQlty", 1383, DLG_OPT_GR_ADV_CHILD_REFLECTIONS, u"CboReflectQlty", ADV_REFLECTION_ITEMS,
     4},
    {3, u"TxtTextureQlty", 1406, DLG_OPT_GR_ADV_CHILD_TEXTURE, u"CboTextureQlty", ADV_TEXTURE_ITEMS, 3},
    {4, u"TxtShadowQlty", 1400, DLG_OPT_GR_ADV_CHILD_SHADOW, u"CboShadowQlty", ADV_SHADOW_ITEMS, 5},
    {5, u"TxtShaderQlty", 44168, DLG_OPT_GR_ADV_CHILD_SHADER, u"CboShaderQlty", ADV_SHADER_ITEMS, 3},
    {6, u"TxtFps", 78865, DLG_OPT_GR_ADV_CHILD_FPS_LIMIT, u"CboFpsLimit", ADV_FPS_ITEMS, 4},
    {7, u"TxtGamma", 1368, DLG_OPT_GR_ADV_CHILD_GAMMA, u"SliderGamma", nullptr, 0},
};

// The check boxes in creation order, with the client feature each needs (CLIENT_FEATURES: none).
struct AdvCheck {
    uint32_t code;
    const wchar* name;
    unsigned text;
    // CLIENT_FEATURES acts as "no condition" and is not passed to the feature query. With any
    // other value the box is created only if that feature is on at creation time.
    unsigned feature;
};
// This order governs creation only; the order on screen comes from the separate code list in
// BuildLayout, so a new box has to be added to both. Bloom and ambient occlusion hang on the same
// feature and therefore appear or vanish together.
constexpr AdvCheck ADV_CHECKS[] = {
    {DLG_OPT_GR_ADV_CHILD_FORCE_FILTERING, u"ChkForceFiltering", 73189, CLIENT_FEATURES},
    {DLG_OPT_GR_ADV_CHILD_POST_PROCESS, u"ChkPostProcess", 1365, CLIENT_FEATURES},
    {DLG_OPT_GR_ADV_CHILD_BLOOM, u"ChkBloomHD", 79608, CLIENT_FEATURE_ADVANCED_POST_PROCESSING},
    {DLG_OPT_GR_ADV_CHILD_SSAO, u"ChkSsao", 79609, CLIENT_FEATURE_ADVANCED_POST_PROCESSING},
    {DLG_OPT_GR_ADV_CHILD_VSYNC, u"ChkVsync", 1369, CLIENT_FEATURES},
    {DLG_OPT_GR_ADV_CHILD_HD_UI, u"ChkHdUi", 79610, CLIENT_FEATURE_HD_UI},
    {DLG_OPT_GR_ADV_CHILD_PLAYER_RESOLUTION, u"ChkPlayerResolution", 94122, CLIENT_FEATURES},
    {DLG_OPT_GR_ADV_CHILD_NO_LOD, u"ChkNoLod", 78869, CLIENT_FEATURES},
};

// Per-frame state of the panel, created on FRAME_MSG_CREATE and destroyed on FRAME_MSG_DESTROY.
// The settings themselves are not held here: the controls carry them between AdvRead and AdvApply,
// and the object adds only what the controls cannot tell.
class CDlgOptGrAdv : public DlgOptPage {
public:
    explicit CDlgOptGrAdv(uint32_t frameId) : DlgOptPage(frameId) {}
    void BuildLayout(Ui::CLayout* layout) override;

    // ADV_CHANGED_ bits gathered by AdvNotify or AdvDetect just before AdvApply, which clears them
    // at its end. Settings without a bit, such as shadows or terrain, are written on every apply.
    uint32_t m_changed = 0;
    // Nonzero from the moment a relayout timer is set until it fires, so that a burst of size
    // notifications sets one timer and not one each.
    uint32_t m_relayoutPending = 0;
};

// Asks through the seams and not the client directly, so a test that replaces them also decides
// which boxes this panel creates.
bool AdvFeature(unsigned feature) {
    return DlgOptGrGetSeams().featureIsEnabled(feature) != 0;
}

// The result is 0 when there is no such child, which is normal for the boxes of a switched-off
// feature. The helpers below test for it before they touch the control.
uint32_t AdvChild(uint32_t frameId, uint32_t code) {
    return FrameGetChild(frameId, code);
}

// Selects the item whose value is value; a value without an item leaves the selection as it was.
void AdvSelectValue(uint32_t list, uint32_t value) {
    // The list is looked up by the caller, so a missing child arrives here as 0 and is ignored.
    if (!list) return;
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) != value) continue;
        CtlDropListSetSelection(list, (int32_t)i);
        return;
    }
}

// The selected item's value; false when the list has no selection (its setting is then left alone).
bool AdvSelectedValue(uint32_t frameId, uint32_t code, uint32_t* value) {
    const uint32_t list = AdvChild(frameId, code);
    if (!list) return false;
    const int32_t index = CtlDropListGetSelection(list);
    if (index == CTL_DROPLIST_INDEX_NULL) return false;
    *value = CtlDropListGetItemData(list, (uint32_t)index);
    return true;
}

void AdvSetChecked(uint32_t frameId, uint32_t code, unsigned checked) {
    if (const uint32_t box = AdvChild(frameId, code)) CtlBtnSetChecked(box, checked ? 1 : 0);
}

// A missing box reads the same as an unchecked one. Callers that save the result for a box that
// may not exist must test for the box or its feature first, or they would overwrite the stored
// preference with 0.
unsigned AdvIsChecked(uint32_t frameId, uint32_t code) {
    const uint32_t box = AdvChild(frameId, code);
    return box ? CtlBtnIsChecked(box) : 0;
}

void AdvEnable(uint32_t frameId, uint32_t code, unsigned enable) {
    if (const uint32_t child = AdvChild(frameId, code)) FrameEnable(child, enable ? 1 : 0);
}

// Writes the metric for windowed and fullscreen mode alike, so the setting stays the same when the
// player switches between the two.
void AdvSetBothModes(unsigned metric, uint32_t value) {
    GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// Loads the controls from the live settings without saving anything or touching m_changed. It runs
// at creation and again on DLG_OPT_GR_ADV_MSG_READ, when the values may have been changed from
// outside the panel. Children that do not exist are passed over by the helpers.
void AdvRead(uint32_t frameId) {
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_FPS_LIMIT),
                   (uint32_t)std::clamp<int32_t>(PrGetEnum(PREF_ENUM_FPS_LIMIT), 0, 3));
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_SHADER),
                   GrDeviceGetMetric(nullptr, ADV_METRIC_SHADER));
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_SHADOW), AvGetPref(AV_PREF_SHADOW_QUALITY));
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_TERRAIN), MapGetPref(ADV_MAP_PREF_TERRAIN));
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_REFLECTIONS), MapGetPref(ADV_MAP_PREF_REFLECTIONS));
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_TEXTURE),
                   GrDeviceGetMetric(nullptr, ADV_METRIC_TEXTURE));
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_FORCE_FILTERING,
                  GrDeviceGetMetric(nullptr, ADV_METRIC_FILTER));
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_HD_UI, PrGetFlag(PREF_FLAG_HD_UI));
    // The box shows whether post-processing is actually running, not what PREF_FLAG_POST_PROCESS
    // says. The same value decides whether the two effect boxes below can be used.
    const unsigned postProcess = PostProcIsEnabled() ? 1 : 0;
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_POST_PROCESS, postProcess);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_BLOOM, PrGetFlag(PREF_FLAG_POST_PROC_BLOOM_HD));
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_SSAO, PrGetFlag(PREF_FLAG_POST_PROC_SSAO));
    AdvEnable(frameId, DLG_OPT_GR_ADV_CHILD_BLOOM, postProcess);
    AdvEnable(frameId, DLG_OPT_GR_ADV_CHILD_SSAO, postProcess);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_PLAYER_RESOLUTION, PrGetFlag(ADV_FLAG_PLAYER_RESOLUTION));
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_VSYNC, GrDeviceGetMetric(nullptr, ADV_METRIC_VSYNC) != 0);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_NO_LOD, PrGetFlag(PREF_FLAG_NO_LOD));
    if (const uint32_t slider = AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_GAMMA))
        CtlSliderSetValue(slider, DlgOptGrAdvGammaFromMetric(
                                      GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, ADV_METRIC_GAMMA)));
}

// Saves the three post-processing boxes and brings the running effects into line. Effects are
// restarted only if the mask changed or nothing was running, since AdvApply calls this for every
// setting, even an unrelated one such as shadows.
void AdvApplyPostProcess(uint32_t frameId) {
    const unsigned on = AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_POST_PROCESS);
    // Has to be read before the flags below are written, because the mask is built from those
    // preferences. Taken later it would equal the new mask and a changed effect would go
    // unnoticed.
    const uint32_t maskBefore = DlgOptGrEffectMask();
    AdvEnable(frameId, DLG_OPT_GR_ADV_CHILD_BLOOM, on);
    AdvEnable(frameId, DLG_OPT_GR_ADV_CHILD_SSAO, on);
    // Why only while on: the boxes keep the player's choice while post-processing is off.
    if (on && AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_BLOOM))
        PrSetFlag(PREF_FLAG_POST_PROC_BLOOM_HD, AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_BLOOM));
    // The test for the child keeps the stored choice when the feature is off: without a box
    // AdvIsChecked gives 0, which would clear the preference.
    if (on && AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_SSAO))
        PrSetFlag(PREF_FLAG_POST_PROC_SSAO, AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_SSAO));
    const uint32_t mask = DlgOptGrEffectMask();
    if (on) {
        // Running effects keep the old mask, so a change stops them first and the next line starts
        // them again with the new one. Example: unticking ambient occlusion takes its bit out of
        // the mask, which then differs from maskBefore.
        if (mask != maskBefore) PostProcReset();
        if (!PostProcIsEnabled()) PostProcSetEffects(nullptr, mask);
    } else if (PostProcIsEnabled()) {
        PostProcReset();
    }
    PrSetFlag(PREF_FLAG_POST_PROCESS, on);
    MapApplyTerrainPrefs();
}

// Writes the controls back to the device, the map, the agent views and the preferences, in one
// pass for any change. Shader, texture, vertical sync and gamma go out only if their bit in
// m_changed is set; everything else is written each time. A list without a selection leaves its
// setting alone.
void AdvApply(CDlgOptGrAdv* panel) {
    const uint32_t frameId = panel->m_frameId;
    uint32_t value = 0;
    if (AdvSelectedValue(frameId, DLG_OPT_GR_ADV_CHILD_FPS_LIMIT, &value)) {
        PrSetEnum(PREF_ENUM_FPS_LIMIT, (int32_t)value);
        UiSetFrameRate(0);
    }
    // The bit is tested first: after a change to, say, the shadow list, the shader metric is not
    // sent to the device again.
    if ((panel->m_changed & ADV_CHANGED_SHADER) &&
        AdvSelectedValue(frameId, DLG_OPT_GR_ADV_CHILD_SHADER, &value)) {
        AdvSetBothModes(ADV_METRIC_SHADER, value);
        PrSetEnum(PREF_ENUM_SHADER_QUALITY, (int32_t)value);
    }
    if (AdvSelectedValue(frameId, DLG_OPT_GR_ADV_CHILD_SHADOW, &value)) {
        AvSetPref(AV_PREF_SHADOW_QUALITY, value);
        PrSetEnum(PREF_ENUM_SHADOW_QUALITY, (int32_t)value);
    }
    if (AdvSelectedValue(frameId, DLG_OPT_GR_ADV_CHILD_TERRAIN, &value)) {
        MapSetPref(ADV_MAP_PREF_TERRAIN, value);
        PrSetEnum(PREF_ENUM_TERRAIN_QUALITY, (int32_t)value);
    }
    if (AdvSelectedValue(frameId, DLG_OPT_GR_ADV_CHILD_REFLECTIONS, &value)) {
        MapSetPref(ADV_MAP_PREF_REFLECTIONS, value);
        PrSetEnum(PREF_ENUM_REFLECTIONS, (int32_t)value);
    }
    // Needs no test for the box, as its table entry asks for no feature and it is therefore
    // created every time.
    const unsigned noLod = AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_NO_LOD);
    MapSetPref(ADV_MAP_PREF_NO_LOD, noLod);
    PrSetFlag(PREF_FLAG_NO_LOD, noLod);
    if ((panel->m_changed & ADV_CHANGED_TEXTURE) &&
        AdvSelectedValue(frameId, DLG_OPT_GR_ADV_CHILD_TEXTURE, &value)) {
        AdvSetBothModes(ADV_METRIC_TEXTURE, value);
        PrSetValue(PREF_VALUE_TEXTURE_LOD, value);
    }
    // Unlike the other device metrics, filtering has no bit in m_changed and is sent to both modes
    // on every apply.
    const unsigned filtering = AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_FORCE_FILTERING);
    AdvSetBothModes(ADV_METRIC_FILTER, filtering);
    PrSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);
    AdvApplyPostProcess(frameId);
    if (panel->m_changed & ADV_CHANGED_VSYNC) {
        const unsigned vsync = AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_VSYNC);
        GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, ADV_METRIC_VSYNC, vsync);
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, ADV_METRIC_VSYNC, vsync);
        PrSetFlag(PREF_FLAG_VERTICAL_SYNC, vsync);
    }
    if (panel->m_changed & ADV_CHANGED_GAMMA) {
        if (const uint32_t slider = AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_GAMMA)) {
            // The same converted value goes to the device and the preference, so what is saved is
            // the 16.16 metric and not the slider position.
            const uint32_t gamma = DlgOptGrAdvGammaToMetric(CtlSliderGetValue(slider));
            AdvSetBothModes(ADV_METRIC_GAMMA, gamma);
            PrSetValue(PREF_VALUE_FULLSCREEN_GAMMA, gamma);
        }
    }
    // With the feature off there is no box, and its reading of 0 would erase the stored choice;
    // hence the test.
    if (AdvFeature(CLIENT_FEATURE_HD_UI))
        PrSetFlag(PREF_FLAG_HD_UI, AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_HD_UI));
    PrSetFlag(ADV_FLAG_PLAYER_RESOLUTION, AdvIsChecked(frameId, DLG_OPT_GR_ADV_CHILD_PLAYER_RESOLUTION));
    // Sent after all settings are written, so a receiver that reads them back sees the new state.
    FrameNotify(frameId, DLG_OPT_GR_ADV_NOTIFY_APPLIED, 0, 0);
    // The bits are spent. The next apply starts with none and writes only the device settings
    // changed after this point.
    panel->m_changed = 0;
}

// Puts detected or fixed values into the controls and then saves them through the normal apply.
// The shader and frame-limit lists are not touched, so the apply writes their current selection
// again.
void AdvDetect(CDlgOptGrAdv* panel) {
    const uint32_t frameId = panel->m_frameId;
    PrDetectedSettings detected;
    PrDetectSettings(1, &detected);
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_SHADOW), detected.shadowQuality);
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_TERRAIN), detected.terrainQuality);
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_REFLECTIONS), detected.reflections);
    AdvSelectValue(AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_TEXTURE), detected.textureLod);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_FORCE_FILTERING, detected.forcedFiltering);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_POST_PROCESS, detected.postProcess);
    // Detection judges the device alone, so the client feature has to agree as well. With the
    // feature off the two boxes do not exist and the calls below do nothing.
    const unsigned advanced =
        detected.advancedPostProcess && AdvFeature(CLIENT_FEATURE_ADVANCED_POST_PROCESSING);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_BLOOM, advanced);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_SSAO, advanced);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_VSYNC, 1);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_HD_UI, 1);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_PLAYER_RESOLUTION, 0);
    AdvSetChecked(frameId, DLG_OPT_GR_ADV_CHILD_NO_LOD, 0);
    if (const uint32_t slider = AdvChild(frameId, DLG_OPT_GR_ADV_CHILD_GAMMA))
        CtlSliderSetValue(slider, ADV_GAMMA_ONE);
    // The controls were set by code, so every bit is raised here; otherwise the texture, vertical
    // sync and gamma values would stay on screen without reaching the device.
    panel->m_changed = ADV_CHANGED_ALL;
    AdvApply(panel);
}

uint32_t AdvCreateText(uint32_t frameId, uint32_t style, uint32_t code, const wchar* coded,
                       const wchar* name) {
    return FrameCreate(frameId, style, code, CtlTextProc, (uintptr_t)coded, name);
}

// Creates the children, then fills them, then builds the layout. The order matters: AdvSelectValue
// can only find items already added, and BuildLayout measures labels that must exist.
void AdvCreate(CDlgOptGrAdv* panel) {
    const uint32_t frameId = panel->m_frameId;
    const uint32_t header =
        AdvCreateText(frameId, 0, DLG_OPT_GR_ADV_CHILD_HEADER, TextGet(ADV_TEXT_HEADER), u"TxtHeader");
    FrameSetTextStyle(header, ADV_HEADER_TEXT_STYLE);
    for (const AdvRow& row : ADV_ROWS) {
        const uint32_t label =
            AdvCreateText(frameId, ADV_LABEL_STYLE, row.labelCode, TextGet(row.labelText), row.labelName);
        CtlTextSetColor(label, ADV_LABEL_COLOUR);
        // A row without items is the gamma slider; it gets a range in place of a list and skips
        // the item code below.
        if (!row.items) {
            const CtlSliderRange range = {0, DLG_OPT_GR_ADV_GAMMA_MAX};
            FrameCreate(frameId, 0, row.controlCode, UiCtlSliderSkinProc, (uintptr_t)&range, row.controlName);
            continue;
        }
        const uint32_t list =
            FrameCreate(frameId, 0, row.controlCode, UiCtlDropListSkinProc, 0, row.controlName);
        for (unsigned i = 0; i < row.itemCount; ++i)
            CtlDropListAddItem(list, TextGet(row.items[i].text), row.items[i].value);
        // A nonzero PARAM_FPS locks the list. It keeps its items, so AdvRead still shows the
        // preference and AdvApply still finds a selection.
        if (row.controlCode == DLG_OPT_GR_ADV_CHILD_FPS_LIMIT && ParamGetValue(PARAM_FPS))
            FrameEnable(list, 0);
    }
    for (const AdvCheck& check : ADV_CHECKS) {
        // A box left out here needs no placeholder: reading, enabling and layout all cope with the
        // missing child.
        if (check.feature != CLIENT_FEATURES && !AdvFeature(check.feature)) continue;
        const uint32_t box = FrameCreate(frameId, ADV_CHECK_STYLE, check.code, UiCtlBtnProc, 0, check.name);
        CtlBtnSetText(box, TextGet(check.text));
    }
    const uint32_t detect = FrameCreate(frameId, ADV_DETECT_STYLE, DLG_OPT_GR_ADV_CHILD_DETECT, UiCtlBtnProc,
                                        0, u"BtnAutoDetect");
    CtlBtnSetText(detect, TextGet(ADV_TEXT_DETECT));
    if (GrDeviceGetInterface(nullptr) == GR_INTERFACE_DX9) {
        TArray<wchar> name;
        TextFormatInto(&name, ADV_TEXT_INTERFACE_NAME);
        const uint32_t text =
            AdvCreateText(frameId, 0, DLG_OPT_GR_ADV_CHILD_INTERFACE,
                          TextFormat(ADV_TEXT_INTERFACE, TEXT_PARAM_SEGMENT1, name.Ptr()), u"TxtInterface");
        FrameSetTextStyle(text, ADV_INTERFACE_TEXT_STYLE);
    }
    // Needed for the FRAME_MSG_LANGUAGE case in DlgOptGrAdvProc: texts in another language have
    // other widths, so the label column must be measured again.
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    AdvRead(frameId);
    panel->BuildLayout(&panel->m_layout);
}

// Turns the children's notifications into a relayout, a detection or an apply. Each accepted
// change is applied at once; there is no separate confirm step in the panel. For settings with a
// bit in m_changed, the bit must be set before AdvApply runs.
void AdvNotify(CDlgOptGrAdv* panel, const FrameNotifyRecord& record) {
    const uint32_t code = record.childCode;
    if (record.notifyId == FRAME_NOTIFY_SIZE) {
        // Reacts to the children whose codes lie below the terrain list's, as the column width
        // depends on the labels. The rebuild waits for a timer with delay 0 and so does not run
        // inside the notification.
        if (code < DLG_OPT_GR_ADV_CHILD_TERRAIN && !panel->m_relayoutPending) {
            panel->m_relayoutPending = 1;
            FrameSetTimer(panel->m_frameId, ADV_TIMER_RELAYOUT, 0);
        }
        return;
    }
    // Relies on the check box codes forming one unbroken range from FORCE_FILTERING to NO_LOD. A
    // box with a code outside it would be ignored by this branch.
    if (code >= DLG_OPT_GR_ADV_CHILD_FORCE_FILTERING && code <= DLG_OPT_GR_ADV_CHILD_NO_LOD) {
        if (record.notifyId != CTL_BTN_NOTIFY_CHECKED && record.notifyId != CTL_BTN_NOTIFY_UNCHECKED) return;
        if (code == DLG_OPT_GR_ADV_CHILD_VSYNC) panel->m_changed |= ADV_CHANGED_VSYNC;
        AdvApply(panel);
        return;
    }
    switch (code) {
    case DLG_OPT_GR_ADV_CHILD_DETECT:
        if (record.notifyId == CTL_BTN_NOTIFY_CLICKED) AdvDetect(panel);
        return;
    case DLG_OPT_GR_ADV_CHILD_TERRAIN:
    case DLG_OPT_GR_ADV_CHILD_REFLECTIONS:
    case DLG_OPT_GR_ADV_CHILD_SHADOW:
    case DLG_OPT_GR_ADV_CHILD_FPS_LIMIT:
    case DLG_OPT_GR_ADV_CHILD_TEXTURE:
    case DLG_OPT_GR_ADV_CHILD_SHADER:
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
        if (code == DLG_OPT_GR_ADV_CHILD_TEXTURE) panel->m_changed |= ADV_CHANGED_TEXTURE;
        if (code == DLG_OPT_GR_ADV_CHILD_SHADER) panel->m_changed |= ADV_CHANGED_SHADER;
        AdvApply(panel);
        return;
    case DLG_OPT_GR_ADV_CHILD_GAMMA:
        if (record.notifyId != CTL_SLIDER_NOTIFY_CHANGED) return;
        panel->m_changed |= ADV_CHANGED_GAMMA;
        AdvApply(panel);
        return;
    default:
        return;
    }
}

// Rebuilds the layout description first, then invalidates both arrangement and size, because a new
// label width can alter the size the panel asks for.
void AdvRebuildLayout(CDlgOptGrAdv* panel) {
    panel->BuildLayout(&panel->m_layout);
    FrameInvalidateLayout(panel->m_frameId);
    FrameInvalidateSize(panel->m_frameId);
}

} // namespace

// Describes the panel as one column: header, a label and control row per ADV_ROWS entry, then
// boxes, detect button and interface text. It can be called again at any time, since it clears the
// old description and measures the labels anew.
void CDlgOptGrAdv::BuildLayout(Ui::CLayout* layout) {
    layout->Clear();
    // The label column: as wide as the widest label plus a margin, at most ADV_LABEL_MAX.
    float labelWidth = 0;
    for (const AdvRow& row : ADV_ROWS) {
        if (const uint32_t label = FrameGetChild(m_frameId, row.labelCode)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, label, {0, 0});
            labelWidth = std::max(labelWidth, size.x);
        }
    }
    labelWidth = std::min(labelWidth + ADV_LABEL_EXTRA, ADV_LABEL_MAX);
    layout->BeginColumn(3, 0, 1);
    layout->AddFrame(DLG_OPT_GR_ADV_CHILD_HEADER, 0, 0, 1);
    layout->AddSpace(ADV_GROUP_SPACING, 0, 0);
    for (const AdvRow& row : ADV_ROWS) {
        layout->BeginRow(3, 0, 1);
        // Each label gets the same width, so the controls line up in a second column whatever the
        // length of the single texts.
        layout->AddFrame(row.labelCode, 0, 1, 1)->SetDims({labelWidth, 0}, 2);
        layout->AddFrame(row.controlCode, 3, 1, 1);
        layout->End();
        layout->AddSpace(ADV_ROW_SPACING, 0, 0);
    }
    layout->AddSpace(ADV_GROUP_SPACING, 0, 0);
    // The order on screen from top to bottom, independent of ADV_CHECKS.
    const uint32_t boxes[] = {DLG_OPT_GR_ADV_CHILD_VSYNC,        DLG_OPT_GR_ADV_CHILD_HD_UI,
                              DLG_OPT_GR_ADV_CHILD_POST_PROCESS, DLG_OPT_GR_ADV_CHILD_BLOOM,
                              DLG_OPT_GR_ADV_CHILD_SSAO,         DLG_OPT_GR_ADV_CHILD_FORCE_FILTERING,
                              DLG_OPT_GR_ADV_CHILD_NO_LOD,       DLG_OPT_GR_ADV_CHILD_PLAYER_RESOLUTION,
                              DLG_OPT_GR_ADV_CHILD_DETECT,       DLG_OPT_GR_ADV_CHILD_INTERFACE};
    for (const uint32_t code : boxes) {
        // Why: a missing child takes no room, so the boxes of switched-off features need no test here.
        layout->AddFrame(code, code == DLG_OPT_GR_ADV_CHILD_DETECT ? 1 : 0, 0, 1);
        layout->AddSpace(ADV_ROW_SPACING, 0, 0);
    }
    layout->End();
}

// Maps the slider linearly to a gamma in 16.16 fixed point, starting at 0.5: slider 0 gives 32768,
// and 166 gives 0.998 * 65536, cut to 65404. Values outside the range are clamped first.
uint32_t DlgOptGrAdvGammaToMetric(int32_t slider) {
    const int32_t g = std::clamp<int32_t>(slider, 0, DLG_OPT_GR_ADV_GAMMA_MAX);
    return (uint32_t)(((double)g / 1000.0 * 3.0 + 0.5) * 65536.0);
}

// The inverse mapping, cut to a whole step. A metric of 0 counts as gamma 1.0: 65536 gives (1 -
// 0.5) / 3 * 1000 = 166.67, so 166. Metrics of 32768 or less, other than 0, end at 0.
int32_t DlgOptGrAdvGammaFromMetric(uint32_t metric) {
    const double m = metric ? (double)metric : 65536.0;
    const double g = (m / 65536.0 - 0.5) / 3.0 * 1000.0;
    // Why: the metric comes from the preferences; the slider asserts on a value outside its range.
    if (g <= 0) return 0;
    if (g >= DLG_OPT_GR_ADV_GAMMA_MAX) return DLG_OPT_GR_ADV_GAMMA_MAX;
    return (int32_t)g;
}

// The panel's frame procedure. Messages handled completely return 0; the rest, and the language
// message after its own work, go on to the base procedure set at class creation.
int32_t DlgOptGrAdvProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        AdvCreate(CtlInstance::Create<CDlgOptGrAdv>(hdr));
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstance::Destroy<CDlgOptGrAdv>(hdr);
        return 0;
    case FRAME_MSG_NOTIFY:
        AdvNotify(CtlInstance::Get<CDlgOptGrAdv>(hdr), *(const FrameNotifyRecord*)msg);
        return 0;
    case FRAME_MSG_LAYOUT:
        DlgOptPageArrange(*CtlInstance::Get<CDlgOptGrAdv>(hdr), msg);
        return 0;
    case FRAME_MSG_MEASURE:
        DlgOptPageMeasure(*CtlInstance::Get<CDlgOptGrAdv>(hdr), msg);
        return 0;
    case FRAME_MSG_TIMER: {
        CDlgOptGrAdv* panel = CtlInstance::Get<CDlgOptGrAdv>(hdr);
        // Cleared before the rebuild, so a size notification raised by the rebuild itself can set
        // a new timer and is not lost.
        panel->m_relayoutPending = 0;
        AdvRebuildLayout(panel);
        return 0;
    }
    case FRAME_MSG_LANGUAGE:
        AdvRebuildLayout(CtlInstance::Get<CDlgOptGrAdv>(hdr));
        // Leaves the switch instead of returning, so the base procedure sees the language change
        // too.
        break;
    case DLG_OPT_GR_ADV_MSG_READ:
        AdvRead(hdr->frameId);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
