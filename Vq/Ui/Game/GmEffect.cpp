// GmEffect.cpp: the effects strip and its five icon classes (skill, upkeep, mission, count, morale): adding,
// sorting by group, laying out away from the nearest screen corner, the skill icons' instances and timers,
// the blinking before a buff ends, clicks, tooltips and the pop-in floaters.
#include "Vq/Ui/Game/GmEffect.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float GM_EFFECT_ICON_SIZE = 52.0f;
constexpr uint32_t GM_EFFECT_ICON_STYLE = 0x300;
// The normal icon style plus GM_EFFECT_ICON_SMALL (0x300 | 0x1000), the bit SmallPop tests to
// choose the floater's scale keys and the number's text style.
constexpr uint32_t GM_EFFECT_ICON_STYLE_SMALL = 0x1300;
constexpr uint32_t GM_EFFECT_ICON_SMALL = 0x1000;
constexpr uint32_t GM_EFFECT_FLOATER_STYLE = 0x1080;
constexpr uint32_t GM_EFFECT_PREF_NO_TOOLTIPS = 51;
constexpr uint32_t GM_EFFECT_SELECT_CLICK = UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT;
constexpr uint32_t GM_EFFECT_MISSION_COUNTER_FLAG = 0x10000000;
constexpr uint32_t GM_EFFECT_TEXT_NUMBER = 4;
// Used twice by the skill icon: as the dark half of the blinking, and as the resting opacity once
// the timer has run out.
constexpr float GM_EFFECT_DIM = 0.25f;
// Limits, in seconds, for the time between two blink toggles.
constexpr float GM_EFFECT_BLINK_MIN = 0.0625f, GM_EFFECT_BLINK_MAX = 0.333f;

// Call kinds of message 35.
constexpr uint8_t GM_EFFECT_CALL_MISSION = 4, GM_EFFECT_CALL_COUNT = 6, GM_EFFECT_CALL_MORALE = 7,
                  GM_EFFECT_CALL_SKILL = 8;

// Art of the special icons.
constexpr uint32_t GM_EFFECT_ART_MISSION = 293028;
// GmEffectArtAcquire passes the address of this constant as an array of one file id.
constexpr uint32_t GM_EFFECT_ART_COUNT = 193167;
constexpr uint32_t GM_EFFECT_ART_MORALE_UP = 32745, GM_EFFECT_ART_MORALE_DOWN = 32746;

// Children of the special icons.
enum : uint32_t { GM_EFFECT_CHILD_FLOATER = 0, GM_EFFECT_CHILD_IMAGE = 1, GM_EFFECT_CHILD_BAR = 2,
                  // NUMBER and BAR share code 2. They don't collide because the mission icon
                  // creates BAR and TEXT, while the count and morale icons create only NUMBER.
                  GM_EFFECT_CHILD_TEXT = 3, GM_EFFECT_CHILD_NUMBER = 2 };
// Children of a skill icon: the skill image, then the floater; an upkeep icon the other way round.
enum : uint32_t { GM_EFFECT_SKILL_CHILD_IMAGE = 0, GM_EFFECT_SKILL_CHILD_FLOATER = 1 };

// Null selects the real calls. Otherwise it points at the caller's own table, which is not copied.
const GmEffectCalls* s_gmEffectCalls;

// Sort groups by skill type.
uint32_t GmEffectSkillTypeGroup(uint32_t type) {
    // A lower group sorts nearer the front. Groups 0 to 3 are given out by GmEffectSortGroup, so
    // the skill types start at 4. Types from 1 to 29 without a case of their own share 13; type 0
    // or 30 and above stays unassigned.
    switch (type) {
    case 8: return 4;
    case 4: return 5;
    case 22: return 6;
    case 5: return 7;
    case 10: return 8;
    case 3: return 9;
    case 19: return 10;
    case 12: return 11;
    case 6: return 12;
    default: return type >= 1 && type <= 29 ? 13 : GM_EFFECT_SORT_UNASSIGNED;
    }
}

// How many icons of side s fit along length; capped, since a length given in a message may be any float.
unsigned GmEffectFitCount(float length, float s) {
    constexpr float GM_EFFECT_FIT_CAP = 65536;
    // 208 units at side 52 give 4, and 103 give 1. A negative length gives 0, an infinite one the
    // cap, and a NaN fails both comparisons and gives 0. The cast to unsigned is reached only for
    // values it can hold.
    const float count = std::floor(length / s);
    return count >= 0 && count < GM_EFFECT_FIT_CAP ? (unsigned)count : count >= GM_EFFECT_FIT_CAP ? 65536u : 0u;
}

// The tooltip placement of an icon from the strip's placement flags.
void GmEffectPlaceTooltip(uint32_t frame, uint32_t flags) {
    // The anchor depends on the side and the half alone; tall changes only the alignment. Flags 3
    // give anchor LEFT and TOP with alignment LEFT and BOTTOM; flags 7 keep that anchor and align
    // RIGHT and TOP.
    const bool right = flags & 1, upper = flags & 2, tall = flags & 4;
    const uint32_t anchor = (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) | (upper ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM);
    uint32_t align;
    if (!tall)
        align = (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) | (upper ? FRAME_TIP_BOTTOM : FRAME_TIP_TOP);
    else
        align = (right ? FRAME_TIP_RIGHT : FRAME_TIP_LEFT) | (upper ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM);
    FrameSetTooltipPlacement(frame, anchor, align, {0, 0});
}

// A coded text as the icon's tooltip, unless flag preference 51 hides the tooltips.
void GmEffectSetTextTooltip(uint32_t frame, const wchar* coded) {
    // A null text takes the same path as hidden tooltips, so a tooltip set earlier does not
    // linger.
    if (GmEffectCallsGet().prefFlag(GM_EFFECT_PREF_NO_TOOLTIPS) || !coded) {
        FrameClearTooltip(frame);
        return;
    }
    // The size handed over is in bytes and includes the terminator, so a text of 5 characters
    // passes 6 times sizeof(wchar).
    unsigned length = 0;
    while (coded[length]) ++length;
    FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)coded, (length + 1) * (unsigned)sizeof(wchar));
}

// Releases and other buttons answer false and leave *doubleClick as the caller set it.
bool GmEffectIsLeftPress(uintptr_t record, bool* doubleClick) {
    const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
    if (!mouse || mouse->button != 0 || !mouse->buttonState) return false;
    *doubleClick = (mouse->flags & FRAME_MOUSE_DOUBLE_CLICK) != 0;
    return true;
}

// ---- Class-wide image lists of the special icons, made with the first frame of a class.
struct GmEffectClassArt {
    // The list can be null while users is above 0, when its creation failed. It is tried again
    // only after the count has gone back to 0.
    HFrameImageList list;
    unsigned users;
};
GmEffectClassArt s_gmMissionArt, s_gmCountArt, s_gmMoraleArt;

// The caller owns the returned list and must close it. File i becomes image i, so the order of the
// ids decides what an image index means to the icons.
HFrameImageList GmEffectMakeUiIconList(const uint32_t* fileIds, unsigned count) {
    HFrameImageList list = UiIconCreateImage(count, UI_ICON_IMAGE_OPAQUE);
    if (!list) return nullptr;
    for (unsigned i = 0; i < count; ++i) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileIds[i], path);
        UiIconSetFileImage(list, i, path);
    }
    return list;
}

// Each call counts one user, even when the list could not be made, and needs one
// GmEffectArtRelease with the same code. The handle returned is the shared one, so an icon must
// not close it itself. A code that is neither mission nor count selects the morale art.
HFrameImageList GmEffectArtAcquire(uint32_t code) {
    GmEffectClassArt& art = code == GM_EFFECT_MISSION ? s_gmMissionArt : code == GM_EFFECT_COUNT ? s_gmCountArt
                                                                                                  : s_gmMoraleArt;
    if (art.users++ == 0) {
        if (code == GM_EFFECT_MISSION) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(GM_EFFECT_ART_MISSION, path);
            art.list = FrameImageListCreate(0, 0, 26, {56, 56}, {128, 64}, path, 2);
        } else if (code == GM_EFFECT_COUNT) {
            art.list = GmEffectMakeUiIconList(&GM_EFFECT_ART_COUNT, 1);
        } else {
            // The order fixes the indices that GmEffectMorale::Refresh sets: 0 for a boost, 1 for
            // a penalty.
            const uint32_t files[] = {GM_EFFECT_ART_MORALE_UP, GM_EFFECT_ART_MORALE_DOWN};
            art.list = GmEffectMakeUiIconList(files, 2);
        }
    }
    return art.list;
}

void GmEffectArtRelease(uint32_t code) {
    GmEffectClassArt& art = code == GM_EFFECT_MISSION ? s_gmMissionArt : code == GM_EFFECT_COUNT ? s_gmCountArt
                                                                                                  : s_gmMoraleArt;
    // Testing users first keeps a surplus release from wrapping the count. The list is cleared
    // after closing so that the next first user starts from null.
    if (art.users && --art.users == 0) {
        HandleCloseIfValid(art.list);
        art.list = nullptr;
    }
}

// ---- The icons' common part: the agent, the floater and the placement.
class GmEffectIcon : public UiCtlHandler {
public:
    // Answers the messages common to the icons. The subclasses look at their own messages first
    // and pass the rest here; false leaves *answer untouched.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case GM_EFFECT_ICON_MSG_POP:
            // A pop that arrives while a floater is running is dropped, so an icon has at most one
            // floater.
            if (!FrameGetChild(frameId, FloaterCode())) StartFloater();
            break;
        case GM_EFFECT_ICON_MSG_PLACEMENT: GmEffectPlaceTooltip(frameId, (uint32_t)msg); break;
        case GM_EFFECT_ICON_MSG_GET_STATE:
            if (result) {
                // The record is zeroed first because a subclass fills only the fields that apply
                // to it.
                GmEffectIconState* state = (GmEffectIconState*)result;
                *state = {};
                state->floating = FrameGetChild(frameId, FloaterCode()) != 0;
                GetState(state);
            }
            break;
        default: return false;
        }
        *answer = 0;
        return true;
    }

    // Ends what StartFloater began. Notifications from other children, or with another id, are
    // ignored.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != FloaterCode() || notify.notifyId != GM_EFFECT_FLOATER_NOTIFY_DONE) return;
        // The hook runs while the picture is still hidden, so the mission icon can bring its image
        // up to date before it is seen again.
        FloaterDone();
        if (const uint32_t image = FrameGetChild(frameId, ImageCode())) FrameShow(image, 1);
        // Destroying the floater frees its child code, which is what lets the next pop start.
        FrameDestroy(notify.childId);
    }

    // Only the picture and the floater are stretched over the whole icon. A subclass with further
    // children places them itself, as the mission icon does with its bar and text.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) == ImageCode() || FrameGetChildCode(child) == FloaterCode())
                FrameSetRect(child, {0, 0}, {layout.width, layout.height});
    }

    // Set by each subclass in OnCreate, where it is asserted to be nonzero. Broadcasts and calls
    // are matched against it.
    uint32_t m_agentId = 0;

protected:
    // The codes are virtual because the skill icon numbers the image 0 and the floater 1, while
    // the other classes use the reverse. Common code must go through these two and not through the
    // constants.
    virtual uint32_t ImageCode() const = 0;
    virtual uint32_t FloaterCode() const = 0;
    // Must lie above the layers the subclass gives its other children: the number is on layer 1,
    // so count and morale answer 2; the mission bar is on layer 2, so mission answers 3.
    virtual int32_t FloaterDepth() const = 0;
    // A new model of the picture and its rectangle; false when there is nothing to show yet.
    virtual bool FloaterModel(HGrModel* model, MathRect* rect) = 0;
    virtual void FloaterDone() {}
    virtual void GetState(GmEffectIconState*) {}

    bool SmallPop() const { return FrameTestStyles(frameId, GM_EFFECT_ICON_SMALL) != 0; }

    // The picture of a CtlImageList child as a quad over the unit rectangle.
    bool ImageListModel(HGrModel* model, MathRect* rect) {
        const uint32_t image = FrameGetChild(frameId, ImageCode());
        if (!image) return false;
        // The list handle received here is closed on the way out, whether or not a model was made.
        HFrameImageList list = nullptr;
        int32_t index = -1;
        CtlImageListGetImage(image, &list, &index);
        if (!list) return false;
        bool made = false;
        // A negative index means no image has been chosen yet, so there is nothing to float.
        if (index >= 0) {
            MathVec2 dims, pos;
            if (HGrMaterial material = FrameImageListGetImage(list, (unsigned)index, &dims, &pos)) {
                // Position and size of the image within its texture become the corner coordinates
                // x0, y0, x1, y1 of the quad.
                const MathRect uv = {pos.x, pos.y, pos.x + dims.x, pos.y + dims.y};
                *model = Controls::SkillImage::BuildSolidQuadModel(uv, material, {0, 0}, {1, 1});
                *rect = {0, 0, 1, 1};
                made = *model != nullptr;
                // The material handle is closed even if the model failed; *model stays with the
                // caller, and StartFloater closes it.
                HandleClose(material);
            }
        }
        HandleClose(list);
        return made;
    }

private:
    // Creates the floater over the icon and hides the real picture for as long as it runs. The way
    // back is OnNotify, which shows the picture and destroys the floater.
    void StartFloater() {
        HGrModel model = nullptr;
        MathRect rect = {};
        // Why: an icon whose picture is not loaded yet shows at once instead of floating nothing.
        if (!FloaterModel(&model, &rect)) return;
        unsigned opacityCount = 0, scaleCount = 0;
        // A single key holds the centre at (0.5, 0.5) throughout, so only opacity and scale are
        // animated.
        const GmEffectPointKey centre[] = {{0, 0, 0.5f, 0.5f}};
        GmEffectFloaterCreate create = {};
        create.model = model;
        create.x0 = rect.x0, create.y0 = rect.y0, create.x1 = rect.x1, create.y1 = rect.y1;
        create.fx = 1, create.fy = 1;
        create.opacity = GmEffectPopOpacityKeys(&opacityCount);
        create.opacityCount = opacityCount;
        create.centre = centre;
        create.centreCount = 1;
        create.scale = GmEffectPopScaleKeys(SmallPop(), &scaleCount);
        create.scaleCount = scaleCount;
        const uint32_t floater =
            FrameCreate(frameId, GM_EFFECT_FLOATER_STYLE, FloaterCode(), GmEffectFloaterProc, (uintptr_t)&create, nullptr);
        // FloaterModel handed this reference over, so it is closed here whether or not the floater
        // was created.
        HandleClose(model);
        if (!floater) return;
        FrameSetMouseMask(floater, 0, ~0u);
        FrameSetDepthLayer(floater, FloaterDepth());
        // Hidden only once the floater exists. If FrameCreate failed, the picture stays visible,
        // since no notification would come to show it again.
        if (const uint32_t image = FrameGetChild(frameId, ImageCode())) FrameShow(image, 0);
    }
};

// ---- Skill icon: every buff of one skill on the agent.
struct GmEffectSkillCreate {
    // Lives on the strip's stack during FrameCreate, so the icon copies both values in OnCreate.
    uint32_t agent, skill;
};

// Buffs of one skill share one icon. The strip hands them in with GM_EFFECT_SKILL_MSG_ADD, the
// icon keeps an entry for each, and extension and removal arrive as broadcasts matched by buff id.
// The last entry supplies the tooltip's level; the timer follows the longest time left. When the
// last entry goes, the icon asks the strip to destroy it.
class GmEffectSkill : public GmEffectIcon {
public:
    void OnCreate(uintptr_t record) override {
        // The record holds a pointer to the create record, hence the two levels of indirection.
        const GmEffectSkillCreate* create = *(const GmEffectSkillCreate* const*)record;
        if (!create) ASSERT_TEXT("createParam");
        m_agentId = create->agent;
        m_skillId = create->skill;
        if (!m_agentId) ASSERT_TEXT("m_agentId");
        if (!m_skillId) ASSERT_TEXT("m_skillId");
        m_instances.SetChunk(21);
        if (const uint32_t image =
                FrameCreate(frameId, 0x1080, GM_EFFECT_SKILL_CHILD_IMAGE, Controls::SkillImage::Proc, 0, nullptr)) {
            FrameSetMouseMask(image, 0, ~0u);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skillId, nullptr);
        }
        // No instance has been added yet, so this first tooltip shows level 0; UpdateLevel
        // replaces it when a buff brings another level.
        SetTooltip();
        // Why not the buff-add broadcast too: the strip hands every new buff of this skill on (message 87);
        // taking the broadcast as well would list each buff after the first twice, and one removal would
        // then leave a stale instance that keeps the icon forever.
        FrameSubscribeMsg(frameId, CHAR_UI_BUFF_TARGET_EXTEND);
        FrameSubscribeMsg(frameId, CHAR_UI_BUFF_TARGET_REMOVE);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
    }

    // Only the strip's add message is answered. The broadcasts return false after they are
    // handled, so they go on to be processed as usual.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case GM_EFFECT_SKILL_MSG_ADD: {
            const CharBuffTarget* buff = (const CharBuffTarget*)msg;
            if (!buff) ASSERT_TEXT("msg.createParam");
            // The strip derives the icon's child code from the skill, so a buff of another skill
            // here means it was routed to the wrong icon.
            if (buff->skill != m_skillId) ASSERT_TEXT("targetBuff.skill == m_skillId");
            Add(*buff);
            *answer = 0;
            return true;
        }
        case CHAR_UI_BUFF_TARGET_EXTEND:
            if (const CharUiBuffExtend* extend = (const CharUiBuffExtend*)msg) Extend(*extend);
            return false;
        case CHAR_UI_BUFF_TARGET_REMOVE:
            // The broadcast carries only a pointer to the buff id. It reaches skill icons of other
            // buffs too, and Remove does nothing when no entry has that id.
            if (msg) Remove(*(const uint32_t*)msg);
            return false;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (const PrefMsg* pref = (const PrefMsg*)msg; pref && pref->pref == GM_EFFECT_PREF_NO_TOOLTIPS) SetTooltip();
            return false;
        default: return GmEffectIcon::AnswerMsg(hdr, msg, result, answer);
        }
    }

    void OnTimeStep(uintptr_t record) override {
        const FrameMsgTimeStep* step = (const FrameMsgTimeStep*)record;
        if (!step) return;
        // Runs only while a timer is active: StartTimer subscribes to the time step and the expiry
        // below unsubscribes.
        m_elapsed += step->smoothed;
        if (m_elapsed > m_duration) {
            // An expired icon is dimmed, not removed. It leaves when its buffs are reported
            // removed, and an extension can still bring it back to full opacity.
            SetImageOpacity(GM_EFFECT_DIM);
            FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
            m_timing = false;
        } else if (m_elapsed - m_nextBlink > 0) {
            // Flips between dim and full, judged by the last opacity set, at most once per time
            // step.
            SetImageOpacity(m_opacity > GM_EFFECT_DIM ? GM_EFFECT_DIM : 1.0f);
            // The next toggle comes after an eighth of the time left, within the limits. With 4 s
            // left that is 0.5, cut to 0.333; with 1 s left 0.125; from 0.5 s down it stays at
            // 0.0625. The step is added to the planned time and not to m_elapsed, so a late frame
            // does not shift the schedule.
            m_nextBlink += std::clamp((m_duration - m_nextBlink) * 0.125f, GM_EFFECT_BLINK_MIN, GM_EFFECT_BLINK_MAX);
        }
    }

    void OnMouseDown(uintptr_t record) override {
        bool doubleClick = false;
        if (!GmEffectIsLeftPress(record, &doubleClick)) return;
        const GmEffectCalls& calls = GmEffectCallsGet();
        // Goes from the last instance to the first and selects the first source agent that still
        // validates; sources that are 0 or gone are passed over. With none left, no selection is
        // broadcast.
        for (unsigned i = m_instances.Count(); i-- > 0;) {
            const uint32_t source = m_instances[i].sourceAgent;
            if (source && calls.avValidate(source)) {
                const UiMsgGameSelect select = {GM_EFFECT_SELECT_CLICK | (doubleClick ? UiMsgGameSelect::FLAG_DBL_CLICK : 0u),
                                                source};
                FrameBroadcastMsg(UI_MSG_GAME_0B3, (uintptr_t)&select, nullptr);
                break;
            }
        }
        // The selection above happens on any left press; the call to others needs the key action
        // held as well.
        if (!calls.keyAction148Held()) return;
        // One skill is announced by a call kind through message 35, the others by their skill id
        // through message 34. Mind the argument order: kind before agent in the first, agent
        // before skill in the second.
        if (m_skillId == GM_EFFECT_SKILL_CALL_KIND_8)
            calls.sendMsg35(GM_EFFECT_CALL_SKILL, m_agentId);
        else
            calls.sendMsg34(m_agentId, m_skillId);
    }

protected:
    uint32_t ImageCode() const override { return GM_EFFECT_SKILL_CHILD_IMAGE; }
    uint32_t FloaterCode() const override { return GM_EFFECT_SKILL_CHILD_FLOATER; }
    int32_t FloaterDepth() const override { return 1; }
    bool FloaterModel(HGrModel* model, MathRect* rect) override {
        const uint32_t image = FrameGetChild(frameId, GM_EFFECT_SKILL_CHILD_IMAGE);
        if (!image) return false;
        // Zeroed so that an image that does not answer leaves the model null, which counts as
        // nothing to show.
        GmCtlSkImageIconModel icon = {};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, 0, &icon);
        if (!icon.model) return false;
        *model = icon.model;
        *rect = {icon.x0, icon.y0, icon.x1, icon.y1};
        return true;
    }
    void GetState(GmEffectIconState* state) override {
        state->instances = m_instances.Count();
        state->shownLevel = m_shownLevel;
        state->elapsed = m_elapsed, state->duration = m_duration, state->longest = m_longest;
        state->nextBlink = m_nextBlink;
        state->timing = m_timing;
        state->imageOpacity = m_opacity;
    }

private:
    void Add(const CharBuffTarget& buff) {
        // The new instance goes before entries of the same level, which keeps the insertion in
        // ascending order and the strongest buff last, where UpdateLevel reads it.
        const unsigned index = GmEffectLowerBound(m_instances, (int32_t)buff.value);
        GmEffectInstance* instance = GmEffectInsertKeyed(&m_instances, (int32_t)buff.value, index);
        // The insert has already stored the level; the pointer is used at once, before anything
        // can change the array again.
        instance->buffId = buff.buffId;
        instance->sourceAgent = buff.sourceAgent;
        // A buff without a positive duration is listed but starts no timer, so on its own it
        // neither counts down nor blinks.
        if (buff.duration > 0) {
            // Why signed: the start tick may lie a little after the clock's reading when the two wrap.
            const int32_t sinceMs = (int32_t)(GmEffectCallsGet().nowMs() - buff.startMs);
            // A 10 s buff that began 2500 ms ago has 7.5 s left. A start 20 ms ahead of the clock
            // gives -20 and thus 10.02 s, where an unsigned difference would make the buff look
            // long over.
            const float remaining = buff.duration - (float)sinceMs / 1000.0f;
            if (remaining > 0) StartTimer(remaining);
        }
        UpdateLevel();
        // Sent for each added buff; the strip decides whether the icon moves and pops.
        FrameNotify(frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
    }

    void Extend(const CharUiBuffExtend& extend) {
        for (unsigned i = 0; i < m_instances.Count(); ++i) {
            if (m_instances[i].buffId != extend.buffId) continue;
            m_instances[i].level = (int32_t)extend.value;
            // Why: a duration that is no finite number would stop the blinking arithmetic for good.
            if (std::isfinite(extend.duration)) StartTimer(extend.duration);
            UpdateLevel();
            FrameNotify(frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
            return;
        }
    }

    void Remove(uint32_t buffId) {
        for (unsigned i = m_instances.Count(); i-- > 0;) {
            if (m_instances[i].buffId != buffId) continue;
            // Closes the gap by shifting the later entries down one place, which keeps their
            // order; the trim then drops the duplicate at the end.
            std::copy(m_instances.Ptr() + i + 1, m_instances.Term(), m_instances.Ptr() + i);
            m_instances.Trim(m_instances.Count() - 1);
            UpdateLevel();
            // Must stay the last act: the strip destroys this icon while handling the
            // notification, so no member may be touched afterwards. The level is updated before it
            // for the same reason.
            if (!m_instances.Count()) FrameNotify(frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
            return;
        }
    }

    void StartTimer(float seconds) {
        // With 10 s set and 7 elapsed, 3 remain: 2 s is ignored, 5 s restarts the timer. After
        // expiry the remainder is negative, so a new positive time is accepted. The negated
        // comparison also turns away a NaN.
        if (!(seconds > m_duration - m_elapsed)) return; // a timer only ever lengthens
        // The longest time this icon has had. The image receives it beside the new duration as a
        // TimePair.
        m_longest = std::max(m_longest, seconds);
        m_elapsed = 0;
        m_duration = seconds;
        SetImageOpacity(1.0f);
        // Blinking covers the last fifth of the time, but at least 2 s and at most 4 s. 60 s
        // starts to blink at 56, 15 s at 12, and 5 s at 3. For 1.5 s the result would be negative
        // and is raised to 0, so it blinks from the start.
        m_nextBlink = std::max(seconds - std::clamp(seconds * 0.2f, 2.0f, 4.0f), 0.0f);
        if (const uint32_t image = FrameGetChild(frameId, GM_EFFECT_SKILL_CHILD_IMAGE)) {
            const Controls::SkillImage::TimePair pair = {seconds, m_longest};
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (uintptr_t)&pair, nullptr);
        }
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        m_timing = true;
    }

    void UpdateLevel() {
        int32_t level = 0;
        // Levels from 100 up are shown with 100 taken off: 112 appears as 12, while 99 stays 99.
        // An empty list shows 0.
        if (const GmEffectInstance* last = m_instances.Top()) level = last->level >= 100 ? last->level - 100 : last->level;
        // The tooltip is rebuilt only when the shown level really changes.
        if (level == m_shownLevel) return;
        m_shownLevel = level;
        SetTooltip();
    }

    void SetTooltip() {
        const GmEffectCalls& calls = GmEffectCallsGet();
        if (calls.prefFlag(GM_EFFECT_PREF_NO_TOOLTIPS))
            FrameClearTooltip(frameId);
        else
            calls.setSkillTooltip(frameId, m_skillId, m_shownLevel);
    }

    void SetImageOpacity(float opacity) {
        // Remembered apart from the image because OnTimeStep reads it to choose the next half of
        // the blink, even when the image child does not exist.
        m_opacity = opacity;
        if (const uint32_t image = FrameGetChild(frameId, GM_EFFECT_SKILL_CHILD_IMAGE)) FrameSetOpacity(image, opacity);
    }

    uint32_t m_skillId = 0;
    TArray<GmEffectInstance> m_instances;
    int32_t m_shownLevel = 0;
    // All in seconds. m_elapsed and m_nextBlink count from the last accepted StartTimer, not from
    // the icon's creation.
    float m_longest = 0, m_elapsed = 0, m_duration = 0, m_nextBlink = 0;
    float m_opacity = 1.0f;
    bool m_timing = false;
};

// ---- Upkeep icon: one buff the agent maintains.
struct GmEffectUpkeepCreate {
    uint32_t agent;
    // A full copy of the buff, so the icon does not depend on the character module's entry.
    CharBuffSource buff;
};

// One icon per buff id, unlike the skill icon, which gathers several buffs. It has no timer and no
// level: it lives from its creation until the removal broadcast for its agent and buff.
class GmEffectUpkeep : public GmEffectIcon {
public:
    void OnCreate(uintptr_t record) override {
        const GmEffectUpkeepCreate* create = *(const GmEffectUpkeepCreate* const*)record;
        if (!create) ASSERT_TEXT("createParam");
        m_agentId = create->agent;
        m_buff = create->buff;
        if (!m_agentId) ASSERT_TEXT("m_sourceAgentId");
        if (!m_buff.buffId) ASSERT_TEXT("m_sourceBuff.buffId");
        if (const uint32_t image = FrameCreate(frameId, 0x80, GM_EFFECT_CHILD_IMAGE, Controls::SkillImage::Proc, 0, nullptr)) {
            FrameSetDepthLayer(image, 0);
            FrameSetMouseMask(image, 0, ~0u);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_buff.skill, nullptr);
        }
        SetTooltip();
        FrameSubscribeMsg(frameId, CHAR_UI_BUFF_SOURCE_REMOVE);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case CHAR_UI_BUFF_SOURCE_REMOVE:
            // The broadcast reaches upkeep icons of other buffs too, so both agent and buff id
            // must match before the strip is asked to destroy this one.
            if (const CharUiBuffRemoved* removed = (const CharUiBuffRemoved*)msg;
                removed && removed->agent == m_agentId && removed->buffId == m_buff.buffId)
                FrameNotify(frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
            return false;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (const PrefMsg* pref = (const PrefMsg*)msg; pref && pref->pref == GM_EFFECT_PREF_NO_TOOLTIPS) SetTooltip();
            return false;
        default: return GmEffectIcon::AnswerMsg(hdr, msg, result, answer);
        }
    }

    void OnMouseDown(uintptr_t record) override {
        bool doubleClick = false;
        if (!GmEffectIsLeftPress(record, &doubleClick)) return;
        const GmEffectCalls& calls = GmEffectCallsGet();
        // A double click sends message 41 for the buff and stops there, so it neither selects the
        // target nor makes a call.
        if (doubleClick) {
            calls.sendMsg41(m_buff.buffId);
            return;
        }
        // The target is selected only if it is nonzero and still validates; the call below does
        // not depend on that.
        if (m_buff.targetAgent && calls.avValidate(m_buff.targetAgent)) calls.selectSetManual(m_buff.targetAgent);
        if (calls.keyAction148Held()) calls.sendMsg33(m_agentId, m_buff.buffId);
    }

protected:
    uint32_t ImageCode() const override { return GM_EFFECT_CHILD_IMAGE; }
    uint32_t FloaterCode() const override { return GM_EFFECT_CHILD_FLOATER; }
    int32_t FloaterDepth() const override { return 1; }
    bool FloaterModel(HGrModel* model, MathRect* rect) override {
        const uint32_t image = FrameGetChild(frameId, GM_EFFECT_CHILD_IMAGE);
        if (!image) return false;
        GmCtlSkImageIconModel icon = {};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, 0, &icon);
        if (!icon.model) return false;
        *model = icon.model;
        *rect = {icon.x0, icon.y0, icon.x1, icon.y1};
        return true;
    }
    // This icon does not blink, so its opacity is reported as a constant.
    void GetState(GmEffectIconState* state) override { state->imageOpacity = 1.0f; }

private:
    void SetTooltip() {
        if (GmEffectCallsGet().prefFlag(GM_EFFECT_PREF_NO_TOOLTIPS)) {
            FrameClearTooltip(frameId);
            return;
        }
        // A local record, passed with its size; GmUpkeepInfoProc builds the tooltip from the buff,
        // its skill and its target.
        const GmUpkeepInfoCreate info = {m_buff.buffId, m_buff.skill, m_buff.targetAgent};
        FrameSetTooltip(frameId, 0, GmUpkeepInfoProc, (uintptr_t)&info, sizeof(info));
    }

    CharBuffSource m_buff = {};
};

// ---- Mission, count and morale icons: a picture of the class list with a number over it.
class GmEffectSpecial : public GmEffectIcon {
public:
    // m_code is nonzero only after CreateImage has counted this icon as a user of the class art,
    // so an icon that never got that far releases nothing.
    ~GmEffectSpecial() override {
        if (m_code) GmEffectArtRelease(m_code);
    }

    void CreateImage(uint32_t code, uint32_t style, int32_t depth) {
        // Stored before the list is acquired and before the early return. The acquire counts a
        // user even for a null list, and the destructor must give that user back.
        m_code = code;
        // The mission icon starts without an image (-1), and its Refresh picks one during
        // creation. Count and morale start at image 0.
        const CtlImageListDesc desc = {GmEffectArtAcquire(code), code == GM_EFFECT_MISSION ? -1 : 0};
        if (!desc.imageList) return;
        if (const uint32_t image =
                FrameCreate(frameId, style, GM_EFFECT_CHILD_IMAGE, CtlImageListProc, (uintptr_t)&desc, nullptr)) {
            FrameSetDepthLayer(image, depth);
            FrameSetMouseMask(image, 0, ~0u);
        }
    }

    // Returns the text frame or 0. The number lies on layer 1, over the picture and under the
    // floater.
    uint32_t CreateNumber(uint32_t code, uint32_t style) {
        const uint32_t text = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr);
        if (!text) return 0;
        FrameSetDepthLayer(text, 1);
        FrameSetMouseMask(text, 0, ~0u);
        FrameSetTextStyle(text, SmallPop() ? 0 : 8);
        return text;
    }

    // Does nothing unless the key action is held, so a plain click on one of these icons has no
    // effect.
    void Call(uint8_t kind) {
        const GmEffectCalls& calls = GmEffectCallsGet();
        if (calls.keyAction148Held()) calls.sendMsg35(kind, m_agentId);
    }

protected:
    uint32_t ImageCode() const override { return GM_EFFECT_CHILD_IMAGE; }
    uint32_t FloaterCode() const override { return GM_EFFECT_CHILD_FLOATER; }
    bool FloaterModel(HGrModel* model, MathRect* rect) override { return ImageListModel(model, rect); }
    void GetState(GmEffectIconState* state) override {
        const uint32_t image = FrameGetChild(frameId, GM_EFFECT_CHILD_IMAGE);
        // -1 stands for a missing image child.
        state->imageIndex = image ? CtlImageListGetIndex(image) : -1;
    }

    uint32_t m_code = 0;
};

class GmEffectCount : public GmEffectSpecial {
public:
    void OnCreate(uintptr_t record) override {
        // The create parameter is the agent id itself, not a pointer to a record as for the skill
        // and upkeep icons.
        m_agentId = (uint32_t)*(const uintptr_t*)record;
        if (!m_agentId) ASSERT_TEXT("m_agentId");
        CreateImage(GM_EFFECT_COUNT, 0x80, 0);
        CreateNumber(GM_EFFECT_CHILD_NUMBER, 0x94080);
        FrameSubscribeMsg(frameId, CHAR_UI_KEYED_VALUE);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
        // Last on purpose: with a count of 0 it notifies REMOVE, and the strip destroys the icon
        // during this very call.
        Refresh(GmEffectCallsGet().agentCount(m_agentId));
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId == CHAR_UI_KEYED_VALUE) {
            // The pair carries the agent in a and its new count in b; other agents' values are
            // skipped.
            if (const CharUiValuePair* pair = (const CharUiValuePair*)msg; pair && pair->a == m_agentId) Refresh(pair->b);
            return false;
        }
        if (hdr->msgId == UI_MSG_PREF_FLAG_CHANGED) {
            if (const PrefMsg* pref = (const PrefMsg*)msg; pref && pref->pref == GM_EFFECT_PREF_NO_TOOLTIPS)
                Tooltip(m_count);
            return false;
        }
        return GmEffectIcon::AnswerMsg(hdr, msg, result, answer);
    }
    void OnMouseDown(uintptr_t record) override {
        bool doubleClick = false;
        if (GmEffectIsLeftPress(record, &doubleClick)) Call(GM_EFFECT_CALL_COUNT);
    }

protected:
    int32_t FloaterDepth() const override { return 2; }

private:
    void Refresh(uint32_t count) {
        // Kept so that the tooltip can be rebuilt when the preference changes, without asking for
        // the count again.
        m_count = count;
        // A count of 0 ends the icon. Nothing may follow the notification, since the strip
        // destroys this frame while handling it.
        if (!count) {
            FrameNotify(frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
            return;
        }
        if (const uint32_t text = FrameGetChild(frameId, GM_EFFECT_CHILD_NUMBER))
            CtlTextSetText(text, TextFormat(GM_EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, count));
        Tooltip(count);
        FrameNotify(frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
    }
    void Tooltip(uint32_t count) {
        const GmEffectCalls& calls = GmEffectCallsGet();
        // The controlled character gets text 50499 with the number alone; another agent gets 50498
        // with number and name. If no name is known, 50499 serves for that agent too.
        if (m_agentId == calls.controlledAgent()) {
            GmEffectSetTextTooltip(frameId, TextFormat(50499, TEXT_PARAM_NUM1, count));
        } else {
            const wchar* name = calls.agentName(m_agentId);
            GmEffectSetTextTooltip(frameId, name ? TextFormat(50498, TEXT_PARAM_NUM1, count, TEXT_PARAM_SEGMENT1, name)
                                                 : TextFormat(50499, TEXT_PARAM_NUM1, count));
        }
    }
    uint32_t m_count = 0;
};

// Shows how far an agent's morale lies from 100, the neutral value. At exactly 100 there is
// nothing to show and the icon has itself removed.
class GmEffectMorale : public GmEffectSpecial {
public:
    void OnCreate(uintptr_t record) override {
        m_agentId = (uint32_t)*(const uintptr_t*)record;
        if (!m_agentId) ASSERT_TEXT("m_agentId");
        CreateImage(GM_EFFECT_MORALE, 0x80, 0);
        CreateNumber(GM_EFFECT_CHILD_NUMBER, 0x94080);
        FrameSubscribeMsg(frameId, CHAR_UI_MORALE);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
        // Comes after the children and subscriptions because a morale of 100 gets the icon
        // destroyed within this call.
        Refresh(GmEffectCallsGet().agentMorale(m_agentId));
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId == CHAR_UI_MORALE) {
            if (const CharUiMorale* morale = (const CharUiMorale*)msg; morale && morale->agent == m_agentId)
                Refresh(morale->morale);
            return false;
        }
        if (hdr->msgId == UI_MSG_PREF_FLAG_CHANGED) {
            if (const PrefMsg* pref = (const PrefMsg*)msg; pref && pref->pref == GM_EFFECT_PREF_NO_TOOLTIPS) Tooltip();
            return false;
        }
        return GmEffectIcon::AnswerMsg(hdr, msg, result, answer);
    }
    void OnMouseDown(uintptr_t record) override {
        bool doubleClick = false;
        if (GmEffectIsLeftPress(record, &doubleClick)) Call(GM_EFFECT_CALL_MORALE);
    }

protected:
    int32_t FloaterDepth() const override { return 2; }

private:
    void Refresh(uint32_t morale) {
        m_morale = morale;
        // As with a count of 0, the frame may be gone once this notification returns, so the
        // method leaves at once.
        if (morale == 100) {
            FrameNotify(frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
            return;
        }
        if (const uint32_t image = FrameGetChild(frameId, GM_EFFECT_CHILD_IMAGE))
            CtlImageListSetIndex(image, morale > 100 ? 0 : 1);
        if (const uint32_t text = FrameGetChild(frameId, GM_EFFECT_CHILD_NUMBER)) {
            // Why 16 characters: any 32-bit morale fits ("+1000%" would not fit six).
            char narrow[16];
            // Widened to a signed 64-bit value before 100 is taken off, since an unsigned
            // difference would wrap for a penalty. 115 prints "+15%" and 40 prints "-60%".
            std::snprintf(narrow, sizeof narrow, "%+lld%%", (long long)morale - 100);
            wchar wide[16];
            unsigned i = 0;
            // Digits, sign and percent are plain ASCII, so a cast per character is enough. The
            // bound keeps one place for the terminator.
            for (; narrow[i] && i + 1 < std::size(wide); ++i) wide[i] = (wchar)narrow[i];
            wide[i] = 0;
            CtlTextSetLiteral(text, wide);
        }
        Tooltip();
        FrameNotify(frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
    }
    void Tooltip() {
        const GmEffectCalls& calls = GmEffectCallsGet();
        // Refresh has already returned for 100, so the false case here means a penalty.
        const bool boost = m_morale > 100;
        if (m_agentId == calls.controlledAgent()) {
            GmEffectSetTextTooltip(frameId, TextGet(boost ? 50501 : 50503));
        } else {
            const wchar* name = calls.agentName(m_agentId);
            GmEffectSetTextTooltip(frameId, name ? TextFormat(boost ? 50500 : 50502, TEXT_PARAM_SEGMENT1, name)
                                                 : TextGet(boost ? 50501 : 50503));
        }
    }
    uint32_t m_morale = 100;
};

// Mission progress: a picture for open or finished, a bar and a number. Its Refresh sends no
// REMOVE or ACTIVATE to the strip, so the icon stays until the strip drops its children, and it
// starts its later pops itself.
class GmEffectMission : public GmEffectSpecial {
public:
    void OnCreate(uintptr_t record) override {
        m_agentId = (uint32_t)*(const uintptr_t*)record;
        if (!m_agentId) ASSERT_TEXT("m_agentId");
        CreateImage(GM_EFFECT_MISSION, 0x100, 0);
        if (const uint32_t bar = FrameCreate(frameId, 0x100, GM_EFFECT_CHILD_BAR, UiCtlProgressFlatProc, 0, nullptr)) {
            FrameSetDepthLayer(bar, 2);
            FrameSetMouseMask(bar, 0, ~0u);
        }
        if (const uint32_t text = FrameCreate(frameId, 0x100, GM_EFFECT_CHILD_TEXT, CtlTextProc, 0, nullptr)) {
            FrameSetDepthLayer(text, 1);
            FrameSetMouseMask(text, 0, ~0u);
            FrameSetTextStyle(text, 0);
            CtlTextSetColor(text, 0xFFFFFFFF);
            CtlTextSetTextFlags(text, 8);
        }
        Refresh();
        FrameSubscribeMsg(frameId, CHAR_UI_EFFECT_VALUES);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_159);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case CHAR_UI_EFFECT_VALUES:
            Refresh();
            // Pops when the reported pair has a nonzero first and a zero second value. The refresh
            // comes first; FloaterDone refreshes again when the pop ends.
            if (const CharUiValuePair* pair = (const CharUiValuePair*)msg; pair && pair->a && !pair->b)
                StartPop();
            return false;
        case UI_MSG_CHAR_159: Refresh(); return false;
        case UI_MSG_PREF_FLAG_CHANGED: Refresh(); return false;
        default: return GmEffectIcon::AnswerMsg(hdr, msg, result, answer);
        }
    }
    void OnMouseDown(uintptr_t record) override {
        bool doubleClick = false;
        if (GmEffectIsLeftPress(record, &doubleClick)) Call(GM_EFFECT_CALL_MISSION);
    }
    void OnLayout(uintptr_t record) override {
        GmEffectIcon::OnLayout(record);
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height, px = FrameGetPixelSize();
        if (const uint32_t bar = FrameGetChild(frameId, GM_EFFECT_CHILD_BAR)) {
            MathVec2 size;
            FrameMeasure(&size, bar, {0.85f * w, h});
            // The gap above the bar is 4 percent of the height, rounded down to whole pixels: at
            // height 52 and pixel size 1, 2.08 becomes 2 and the bar's upper edge lies at 50.
            const float top = h - std::floor(0.04f * h / px) * px;
            // Units grow upward, so the lower edge is the upper edge less the bar's height. At
            // width 52 the bar is 44.2 wide and starts at 3.9, which centres it.
            FrameSetRect(bar, {(w - 0.85f * w) / 2, top - size.y}, {0.85f * w, size.y});
        }
        if (const uint32_t text = FrameGetChild(frameId, GM_EFFECT_CHILD_TEXT)) {
            MathVec2 size;
            FrameGetPreferredSize(&size, text);
            // The text is pinned by its upper right corner, at 89 percent of the width and 87.5
            // percent of the height. A longer number therefore grows to the left.
            FrameSetRect(text, {0.89f * w - size.x, h - 0.125f * h - size.y}, size);
        }
    }

protected:
    int32_t FloaterDepth() const override { return 3; }
    void FloaterDone() override { Refresh(); }

private:
    void StartPop() {
        // Goes through the message because StartFloater is private to the base class.
        if (!FrameGetChild(frameId, GM_EFFECT_CHILD_FLOATER)) FrameSendMsg(frameId, GM_EFFECT_ICON_MSG_POP, 0, nullptr);
    }

    bool Finished(uint32_t remainder) const {
        const GmEffectCalls& calls = GmEffectCallsGet();
        // In a mission with the counter flag, anything remaining means not finished, whatever the
        // completion flags say. With nothing remaining, or without the flag, the completion flags
        // decide.
        if ((calls.missionFlags() & GM_EFFECT_MISSION_COUNTER_FLAG) && remainder) return false;
        bool canComplete = false, medals = false, complete = false;
        calls.missionCompletion(&canComplete, &medals, &complete);
        // A mission that cannot be completed counts as finished as well.
        return !canComplete || complete;
    }

    void Refresh() {
        const GmEffectCalls& calls = GmEffectCallsGet();
        const uint32_t progress = calls.counterProgress(), remainder = calls.counterRemainder();
        const bool finished = Finished(remainder);
        // Image 1 is the finished picture, image 0 the open one.
        if (const uint32_t image = FrameGetChild(frameId, GM_EFFECT_CHILD_IMAGE)) CtlImageListSetIndex(image, finished ? 1 : 0);
        if (const uint32_t text = FrameGetChild(frameId, GM_EFFECT_CHILD_TEXT)) {
            // The number disappears once nothing remains, while the bar stays as long as either
            // counter is nonzero.
            FrameShow(text, remainder != 0);
            if (remainder) CtlTextSetText(text, TextFormat(GM_EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, progress));
        }
        if (const uint32_t bar = FrameGetChild(frameId, GM_EFFECT_CHILD_BAR)) {
            // Why 64 bits: two server counters near the top of the range must not wrap to a small maximum.
            const uint64_t total = (uint64_t)progress + remainder;
            FrameShow(bar, total != 0);
            if (total) {
                const uint32_t maximum = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
                uint32_t previous = 0;
                // Read before the new values are set, since it is compared afterwards to see
                // whether progress grew.
                FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, 0, &previous);
                // The maximum goes first so that the new progress meets the range it belongs to.
                // With 30 done and 70 remaining, the maximum is 100 and the current value 30.
                FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, maximum, nullptr);
                FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, progress, nullptr);
                // Flashes only on a rise; an unchanged or reset counter does not.
                if (previous < progress) FrameSendMsg(bar, UI_CTL_PROGRESS_FLAT_MSG_FLASH, 0, nullptr);
                const uint32_t colour = finished ? 0xFFCCAA00 : 0xFFCC0000;
                FrameSendMsg(bar, UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
            }
        }
        uint32_t tip;
        // Missions with the counter flag choose by what remains. The others choose in this order:
        // cannot be completed, already complete, medals, and the plain case.
        if (calls.missionFlags() & GM_EFFECT_MISSION_COUNTER_FLAG) {
            tip = remainder ? 64880 : 64879;
        } else {
            bool canComplete = false, medals = false, complete = false;
            calls.missionCompletion(&canComplete, &medals, &complete);
            tip = !canComplete ? 64878 : complete ? 64875 : medals ? 64876 : 64877;
        }
        // Only the two counter texts take a number, so only they are formatted with the progress.
        GmEffectSetTextTooltip(frameId, tip == 64879 || tip == 64880 ? TextFormat(tip, TEXT_PARAM_NUM1, progress)
                                                                     : TextGet(tip));
    }
};

// ---- The strip.
class GmEffectStrip : public UiCtlHandler {
public:
    // The broadcasts concern any agent, so AnswerMsg filters each by the strip's agent and by
    // whether this strip shows upkeeps or effects.
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameSubscribeMsg(frameId, CHAR_UI_KEYED_VALUE);
        FrameSubscribeMsg(frameId, CHAR_UI_MORALE);
        FrameSubscribeMsg(frameId, CHAR_UI_BUFF_TARGET_ADD);
        FrameSubscribeMsg(frameId, CHAR_UI_BUFF_SOURCE_ADD);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case GM_EFFECT_MSG_SET_AGENT:
            if (msg) SetAgent(*(const uint32_t*)msg);
            break;
        case GM_EFFECT_MSG_SET_ICON_SIZE:
            // A non-finite size is refused here, before it can reach the layout arithmetic. An
            // unchanged size causes no new layout.
            if (const float* size = (const float*)msg; size && std::isfinite(*size) && *size != m_iconSize) {
                m_iconSize = *size;
                FrameInvalidateLayout(frameId);
                FrameInvalidateSize(frameId);
            }
            break;
        case GM_EFFECT_MSG_SET_MODE:
            if ((uint32_t)msg != m_mode) {
                m_mode = (uint32_t)msg;
                FrameInvalidateLayout(frameId);
            }
            break;
        case GM_EFFECT_MSG_GET_FLAGS:
            if (result) *(uint32_t*)result = m_flags;
            break;
        case CHAR_UI_KEYED_VALUE:
            // A count of 0 creates nothing, and an icon already shown removes itself on the same
            // broadcast. With no agent set, the strip ignores the message.
            if (const CharUiValuePair* pair = (const CharUiValuePair*)msg; pair && m_agentId && pair->a == m_agentId &&
                                                                          !Upkeep() && pair->b)
                AddSpecial(GM_EFFECT_COUNT);
            return false;
        case CHAR_UI_MORALE:
            if (const CharUiMorale* morale = (const CharUiMorale*)msg; morale && m_agentId && morale->agent == m_agentId &&
                                                                      !Upkeep() && morale->morale != 100)
                AddSpecial(GM_EFFECT_MORALE);
            return false;
        case CHAR_UI_BUFF_TARGET_ADD:
            if (const CharUiBuffTarget* add = (const CharUiBuffTarget*)msg;
                add && add->entry && m_agentId && add->agent == m_agentId && !Upkeep())
                AddBuff(*add->entry);
            return false;
        case CHAR_UI_BUFF_SOURCE_ADD:
            if (const CharUiBuffSource* add = (const CharUiBuffSource*)msg;
                add && add->entry && m_agentId && add->agent == m_agentId && Upkeep())
                AddUpkeep(*add->entry);
            return false;
        default: return false;
        }
        *answer = 0;
        return true;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Codes outside this range do not belong to effect icons, and Activate would assert on
        // them.
        if (notify.childCode == 0 || notify.childCode >= GM_EFFECT_UPKEEP_TERM) return;
        if (notify.notifyId == GM_EFFECT_NOTIFY_ACTIVATE) {
            Activate(notify.childId);
        } else if (notify.notifyId == GM_EFFECT_NOTIFY_REMOVE) {
            // Can run inside the icon's own creation, when its first Refresh finds nothing to
            // show. AddIcon is prepared for a frame that is already gone.
            FrameDestroy(notify.childId);
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
        }
    }

    void OnRectChanged(uintptr_t) override {
        MathVec2 position, size, root;
        FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
        FrameGetRootSize(&root);
        MathVec2 centre;
        // The strip's middle is mapped to root coordinates (frame 0) so that it can be compared
        // with half the root's size.
        FrameMapPoint(&centre, frameId, {size.x * 0.5f, size.y * 0.5f}, 0);
        const bool tall = size.x < size.y;
        // Frame units grow upward: the upper half lies at or above the root's middle.
        uint32_t flags = (centre.x >= root.x * 0.5f ? 1u : 0u) | (centre.y >= root.y * 0.5f ? 2u : 0u) | (tall ? 4u : 0u);
        // The mode overrides only the direction along the strip's longer side: the vertical bit
        // for a tall strip, the horizontal one otherwise. Mode 1 clears it, mode 2 sets it, and
        // other values keep what the position gave. A wide strip at the upper right has 3, which
        // mode 1 turns into 2.
        const uint32_t axisBit = tall ? 2u : 1u;
        if (m_mode == 1) flags &= ~axisBit;
        else if (m_mode == 2) flags |= axisBit;
        // Stops here when nothing changed, so a rectangle change that keeps the flags neither
        // messages the icons nor asks for another layout.
        if (flags == m_flags) return;
        m_flags = flags;
        ForEachIcon([&](uint32_t icon) { FrameSendMsg(icon, GM_EFFECT_ICON_MSG_PLACEMENT, m_flags, nullptr); });
        FrameInvalidateLayout(frameId);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        const float s = IconSide(w, h);
        if (s <= 0) return;
        const bool rowsDown = m_flags & 2, fromRight = m_flags & 1;
        // A square counts as wide, in step with OnRectChanged, where tall needs the width to be
        // strictly smaller.
        const bool wide = w >= h;
        const unsigned perLine = GmEffectFitCount(wide ? w : h, s);
        const unsigned lines = GmEffectFitCount(wide ? h : w, s);
        // Wrapping needs room for at least two lines. Otherwise the icons run on in one line, past
        // the end if there are too many.
        const bool wraps = lines >= 2 && perLine > 0;
        unsigned i = 0;
        ForEachIcon([&](uint32_t icon) {
            // On 208 by 104 with side 52, a line holds 4 and there are 2 lines. Icon index 5 gets
            // along 1 and across 1, which is column 1, row 1 and x 52 from the left. Its y is 52
            // when rows start at the bottom and 0 when they start at the top.
            const unsigned along = wraps ? i % perLine : i, across = wraps ? i / perLine : 0;
            const unsigned column = wide ? along : across, row = wide ? across : along;
            // Frame units grow upward: rows that grow "downward on screen" start at the top.
            const float x = fromRight ? w - s - column * s : column * s;
            const float y = rowsDown ? h - s - row * s : row * s;
            FrameSetRect(icon, {x, y}, {s, s});
            ++i;
        });
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        // With the fill style the strip takes the whole offer, however many icons it has.
        if (FrameTestStyles(frameId, GM_EFFECT_STYLE_FILL)) {
            *measure.result = {measure.width, measure.height};
            return;
        }
        *measure.result = Measure(measure.width, measure.height);
    }

    MathVec2 Measure(float w, float h) {
        const float s = IconSide(w, h);
        unsigned n = 0;
        ForEachIcon([&](uint32_t) { ++n; });
        // Why: a strip offered less than one icon on a side has no place to fit one.
        if (!n || s <= 0) return {0, 0};
        const bool wide = w >= h;
        const unsigned longCount = GmEffectFitCount(wide ? w : h, s);
        const unsigned shortCount = GmEffectFitCount(wide ? h : w, s);
        if (!longCount || !shortCount) return {0, 0};
        // Fills the short side first, then extends along the long one, rounding up. 5 icons
        // offered 208 by 104 at side 52 stand 2 high and need (5 + 2 - 1) / 2 = 3 columns, which
        // gives 156 by 104.
        const unsigned alongShort = std::min(shortCount, n);
        const unsigned alongLong = longCount >= 2 ? (n + shortCount - 1) / shortCount : 1;
        return wide ? MathVec2{alongLong * s, alongShort * s} : MathVec2{alongShort * s, alongLong * s};
    }

private:
    bool Upkeep() const { return FrameTestStyles(frameId, GM_EFFECT_STYLE_UPKEEP) != 0; }

    float IconSide(float w, float h) const {
        // The icon is as large as asked for unless the strip is narrower: 208 by 40 with size 52
        // gives 40.
        const float s = std::max(std::min({w, h, m_iconSize}), 1.0f);
        // Why: a side below one unit fits no icon; the layout and the measure answer nothing then.
        return (w < 1.0f || h < 1.0f || !std::isfinite(s)) ? 0.0f : s;
    }

    template <class F> void ForEachIcon(F f) {
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;) {
            // The next child is fetched before the callback runs, so the walk does not depend on
            // what the callback does to the current one.
            const uint32_t next = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child);
            if (FrameGetChildCode(child) < GM_EFFECT_UPKEEP_TERM) f(child);
            child = next;
        }
    }

    void SetAgent(uint32_t agent) {
        if (agent == m_agentId) return;
        // Stored before any icon is added, because the icons take their agent from it. With agent
        // 0 the strip stays empty and its broadcast handlers do nothing.
        m_agentId = agent;
        FrameDestroyChildren(frameId);
        if (!agent) return;
        const GmEffectCalls& calls = GmEffectCallsGet();
        unsigned iterator = 0;
        if (Upkeep()) {
            while (const CharBuffSource* source = calls.buffSourceNext(agent, &iterator)) {
                // Copied before the icon is created, so the creation does not work on the
                // character module's own entry.
                const CharBuffSource copy = *source;
                AddUpkeep(copy);
            }
            return;
        }
        if (calls.agentCount(agent)) AddSpecial(GM_EFFECT_COUNT);
        // Why not 0: the character module answers 0 for an agent whose morale was never reported.
        const uint32_t morale = calls.agentMorale(agent);
        if (morale && morale != 100) AddSpecial(GM_EFFECT_MORALE);
        while (const CharBuffTarget* target = calls.buffTargetNext(agent, &iterator)) {
            const CharBuffTarget copy = *target;
            AddBuff(copy);
        }
    }

    uint32_t AddIcon(uint32_t code, FrameProc proc, uintptr_t createParam) {
        // Child codes identify effects, so callers must look for an existing icon first; two with
        // one code could not be told apart.
        if (FrameGetChild(frameId, code)) ASSERT_TEXT("!FrameGetChild(ThisFrame(), effectCode)");
        const uint32_t style = FrameTestStyles(frameId, GM_EFFECT_STYLE_SMALL_ICONS) ? GM_EFFECT_ICON_STYLE_SMALL
                                                                                    : GM_EFFECT_ICON_STYLE;
        const uint32_t icon = FrameCreate(frameId, style, code, proc, createParam, nullptr);
        // Why valid: an icon that finds nothing to show at its creation (a count of 0) has already gone.
        if (!icon || !FrameIsValid(icon)) return 0;
        FrameSetDepthLayer(icon, (int32_t)m_depth++);
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_PLACEMENT, m_flags, nullptr);
        // Count and morale icons notify ACTIVATE during their creation, so Activate may have run
        // already. Marking the icon unassigned now makes the call below give it its group and its
        // first pop.
        FrameSetUserData(icon, GM_EFFECT_SORT_UNASSIGNED);
        // Puts the icon at the end of the child order; Activate then moves it in front of the
        // first later group.
        FrameReorder(icon, 1, 0);
        Activate(icon);
        FrameInvalidateSize(frameId);
        return icon;
    }

    void AddSpecial(uint32_t code);

    void AddBuff(const CharBuffTarget& buff) {
        const GmEffectCalls& calls = GmEffectCallsGet();
        // The mission skill has no skill icon: it raises the special mission icon, and further
        // buffs of it change nothing in the strip.
        if (buff.skill == GM_EFFECT_SKILL_MISSION) {
            if (!FrameGetChild(frameId, GM_EFFECT_MISSION)) AddSpecial(GM_EFFECT_MISSION);
        } else {
            if (!buff.skill || buff.skill >= GM_EFFECT_ID_TERM) {
                // Why not asserted: the id came from the server; skill 0 (no skill) and ids from
                // GM_EFFECT_ID_TERM on have no icon code in this strip.
                LogMsg(LOG_ERROR, "GmEffect::AddBuff: skill id 0x%x has no icon code in the strip; buff %u dropped",
                       buff.skill, buff.buffId);
                return;
            }
            const uint32_t code = GM_EFFECT_SKILL_FIRST + buff.skill;
            uint32_t icon = FrameGetChild(frameId, code);
            if (!icon) {
                const GmEffectSkillCreate create = {m_agentId, buff.skill};
                icon = AddIcon(code, UiCtlInstance<GmEffectSkill>::Proc, (uintptr_t)&create);
            }
            // The first buff takes this path too: a fresh icon is empty until this message
            // arrives. The buff is passed by address, and the icon copies what it needs.
            if (icon) FrameSendMsg(icon, GM_EFFECT_SKILL_MSG_ADD, (uintptr_t)&buff, nullptr);
        }
        // Mission buffs are noted here as well; a buff dropped above for its id is not. Skills of
        // type 8 are left out.
        if (calls.skillType(buff.skill) != 8) calls.helpGuideNoteSkill(buff.skill);
    }

    void AddUpkeep(const CharBuffSource& buff) {
        if (buff.buffId >= GM_EFFECT_ID_TERM || !buff.buffId) {
            LogMsg(LOG_ERROR, "GmEffect::AddUpkeep: buff id 0x%x has no child code in the strip; dropped", buff.buffId);
            return;
        }
        const uint32_t code = GM_EFFECT_UPKEEP_FIRST + buff.buffId;
        // Why: a second upkeep of a buff already shown (broadcasts can cross a rebuild) keeps the first.
        if (FrameGetChild(frameId, code)) return;
        const GmEffectUpkeepCreate create = {m_agentId, buff};
        AddIcon(code, UiCtlInstance<GmEffectUpkeep>::Proc, (uintptr_t)&create);
    }

    // Puts an icon in its place by group, and pops it if it moved or was just given its group. It
    // runs on creation and on each ACTIVATE notification; an icon already in place is left alone,
    // without a pop.
    void Activate(uint32_t icon) {
        const uint32_t code = FrameGetChildCode(icon);
        if (code == 0 || code >= GM_EFFECT_UPKEEP_TERM) ASSERT_TEXT("effectCode");
        // The group is kept in the frame's user data, so the skill type is looked up once. If no
        // group was found, it stays unassigned and is asked for again next time.
        uint32_t group = FrameGetUserData(icon);
        bool assigned = false;
        if (group == GM_EFFECT_SORT_UNASSIGNED) {
            group = GmEffectSortGroup(code);
            if (group != GM_EFFECT_SORT_UNASSIGNED) {
                FrameSetUserData(icon, group);
                assigned = true;
            }
        }
        // Ends as the first other icon of a later group, or 0 for the end. With groups 0, 5, 9
        // present, a new 5 goes before the 9 and so behind its equals. An older icon that is
        // activated again likewise moves behind its group.
        uint32_t before = 0;
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child)) {
            if (child != icon && FrameGetChildCode(child) < GM_EFFECT_UPKEEP_TERM &&
                (int32_t)FrameGetUserData(child) > (int32_t)group) {
                before = child;
                break;
            }
        }
        bool moved = false;
        if (FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, icon) != before) {
            FrameReorder(icon, 1, before);
            FrameInvalidateLayout(frameId);
            moved = true;
        }
        if (moved || assigned) {
            FrameSendMsg(icon, GM_EFFECT_ICON_MSG_POP, 0, nullptr);
            // A popped icon gets the highest layer so far, so its floater is drawn over its
            // neighbours.
            FrameSetDepthLayer(icon, (int32_t)m_depth++);
        }
    }

    uint32_t m_agentId = 0;
    float m_iconSize = GM_EFFECT_ICON_SIZE;
    // Only counts up, so a later icon or a later pop lies above the earlier ones.
    unsigned m_depth = 0;
    // Bit 1: right half of the screen; bit 2: upper half; bit 4: taller than wide. Layout and
    // tooltips both follow these.
    uint32_t m_flags = 0;
    uint32_t m_mode = 0;
};

void GmEffectStrip::AddSpecial(uint32_t code) {
    if (!m_agentId) ASSERT_TEXT("m_agentId");
    // An icon already present follows the broadcasts by itself, so a repeated request needs
    // nothing more.
    if (FrameGetChild(frameId, code)) return;
    FrameProc proc = code == GM_EFFECT_MISSION ? UiCtlInstance<GmEffectMission>::Proc
                     : code == GM_EFFECT_COUNT ? UiCtlInstance<GmEffectCount>::Proc
                                               : UiCtlInstance<GmEffectMorale>::Proc;
    // The agent id travels as the create parameter itself, which is how the three special icons
    // read it.
    AddIcon(code, proc, m_agentId);
}

} // namespace

uint32_t GmEffectSortGroup(uint32_t childCode) {
    switch (childCode) {
    case GM_EFFECT_MISSION: return 0;
    case GM_EFFECT_MORALE: return 1;
    case GM_EFFECT_COUNT: return 2;
    default: break;
    }
    // The special codes have been dealt with above, and upkeep codes lie above the skill codes, so
    // what falls through is a skill code and the subtraction gives back the skill id.
    if (childCode >= GM_EFFECT_UPKEEP_FIRST) return 3;
    const uint32_t skill = childCode - GM_EFFECT_SKILL_FIRST;
    const uint32_t type = GmEffectCallsGet().skillType(skill);
    const uint32_t group = GmEffectSkillTypeGroup(type);
    if (group == GM_EFFECT_SORT_UNASSIGNED)
        LogMsg(LOG_ERROR,
               "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. (Skill: %u) \n "
               "PLEASE REPORT THIS ERROR IN THE FORUMS!",
               type, skill);
    // An unassigned group is returned as it is; Activate then leaves the icon unmarked but still
    // places it by comparison.
    return group;
}

int32_t GmEffectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        // The base answer comes first, and the strip's own measure then overwrites the result. The
        // object pointer is tested because a measure may arrive while no object is attached.
        if (hdr->param && *hdr->param) ((GmEffectStrip*)*hdr->param)->OnMeasure(msg);
        return answer;
    }
    return UiCtlInstance<GmEffectStrip>::Proc(hdr, msg, result);
}

// The default side, not the size a particular strip was given by message.
float GmEffectIconSize() {
    return GM_EFFECT_ICON_SIZE;
}

unsigned GmEffectLowerBound(const TArray<GmEffectInstance>& list, int32_t level) {
    unsigned low = 0, count = list.Count();
    // Halves the range until it is empty and returns the first position whose level is not below
    // the given one. For 3, 7, 7, 12 and level 7 it tests index 2, then 1, then 0 and answers 1.
    // An empty list gives 0, and a level above all gives the count.
    while (count) {
        const unsigned half = count / 2;
        if (list[low + half].level < level) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

GmEffectInstance* GmEffectInsertKeyed(TArray<GmEffectInstance>* list, int32_t level, unsigned index) {
    ASSERT(index <= list->Count());
    // Buff id and source start as 0 and are for the caller to fill in. The index may equal the
    // count, which appends. The pointer returned must not be kept across another change to the
    // list.
    list->Insert(GmEffectInstance{0, 0, level}, index);
    return &(*list)[index];
}

const GmEffectCalls& GmEffectCallsGet() {
    // Built on the first call, so the real table is ready whenever it is first asked for.
    static const GmEffectCalls s_real = GmEffectDefaultCalls();
    return s_gmEffectCalls ? *s_gmEffectCalls : s_real;
}

void GmEffectSetCallsForTest(const GmEffectCalls* calls) {
    // Only the pointer is kept: the table must outlive its use, and null returns to the real
    // calls.
    s_gmEffectCalls = calls;
}
