// GmUnlockBlurb.cpp: the unlock popup of the unlock-blurb queue: its picture by kind (a turning-free doll of
// the hero, the unlock's own picture, the skill's image, the mission's picture), its texts, its time from
// the decoded description, and its one chat line when it shows.
#include "Vq/Ui/Game/GmUnlockBlurb.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlMissionImage.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmQueueItem.h"

#include <algorithm>

namespace {

// Runs one popup panel, created by a view's queue from an unlock record. OnCreate makes it
// invisible, builds picture and texts through CreateByType, and marks it empty when the record
// cannot be shown. The display time then comes from the decoded description, or is a fixed minimum
// when there is none. StartShowing fades the panel in, starts its timer and writes the chat line.
// Lookups of heroes, missions and skills go through a replaceable call table, as do composites and
// chat. GmUnlockBlurbProc is the frame procedure; it lets the base measure first and then replaces
// the result.
constexpr uint32_t GM_UNLOCK_CLASS_STYLE = 0x20;
constexpr uint32_t GM_UNLOCK_BASE_FLAGS = 1;
constexpr uint32_t GM_UNLOCK_TITLE_STYLE = 0x80300, GM_UNLOCK_DESCRIPTION_STYLE = 0x300;
constexpr int32_t GM_UNLOCK_TITLE_FONT = 9, GM_UNLOCK_NAME_FONT = 8, GM_UNLOCK_DESCRIPTION_FONT = 0;
constexpr uint32_t GM_UNLOCK_NAME_COLOUR = 0xFFFFEAB8;
constexpr uint32_t GM_UNLOCK_DOLL_STYLE = 0xD000;
constexpr uint32_t GM_UNLOCK_IMAGE_STYLE = 0x2000, GM_UNLOCK_MISSION_STYLE = 0x2000, GM_UNLOCK_SKILL_STYLE = 0;
constexpr float GM_UNLOCK_DOLL_SIZE = 64, GM_UNLOCK_IMAGE_W = 52, GM_UNLOCK_IMAGE_H = 64;
constexpr float GM_UNLOCK_FADE = 1;
constexpr uint32_t GM_UNLOCK_TIMER = 0;
constexpr uint32_t GM_UNLOCK_ALL_BITS = 0xFFFFFFFF;
constexpr uint32_t GM_UNLOCK_PLACE_PICTURE = 0x94, GM_UNLOCK_PLACE_LINE = 0x130, GM_UNLOCK_PLACE_DESCRIPTION = 0x60;
constexpr uint32_t GM_UNLOCK_EDGE_LEFT = 4, GM_UNLOCK_EDGE_TOP = 16;
constexpr float GM_UNLOCK_PICTURE_GAP = 8, GM_UNLOCK_LINE_GAP = 2, GM_UNLOCK_DESCRIPTION_MIN_WIDTH = 200;
constexpr float GM_UNLOCK_MEASURE_BOTTOM = -10000;
constexpr uint32_t GM_UNLOCK_DOLL_VIEW = 3;
constexpr uint32_t GM_UNLOCK_MOUSE_CLOSE = 0x1;

// Title and chat texts by kind.
constexpr uint32_t s_unlockTitle[GM_UNLOCK_TYPES] = {55785, 1154, 1155, 1156};
// Both tables are indexed by the record's type: type 1 is titled with text 1154 and announced with
// 1157. OnCreate refuses types from GM_UNLOCK_TYPES up before either is indexed. A new kind needs
// an entry in both, since a missing one would silently be 0.
constexpr uint32_t s_unlockChat[GM_UNLOCK_TYPES] = {55786, 1157, 1158, 1159};

// Null selects the real calls. The pointer is kept as given, so a test's table must outlive its
// use.
const GmUnlockCalls* s_gmUnlockCalls;

const GmUnlockCalls& GmUnlockCallsGet() {
    static const GmUnlockCalls s_real = GmUnlockDefaultCalls();
    return s_gmUnlockCalls ? *s_gmUnlockCalls : s_real;
}

bool GmUnlockHasText(const wchar* text) {
    return text && text[0];
}

// One panel in the queue. The base class gets the timer code and fade length; this class supplies
// the content, the seconds to show (m_seconds) and the empty mark (m_empty) that it works with.
class GmUnlockBlurb : public GmQueueItem {
public:
    GmUnlockBlurb() : GmQueueItem(GM_UNLOCK_TIMER, GM_UNLOCK_FADE) {}

    static void ClassCreate(FrameClassCreate* record) {
        *record->style |= GM_UNLOCK_CLASS_STYLE;
        record->baseProc = UiCtlTipProc;
        record->baseFlags = GM_UNLOCK_BASE_FLAGS;
        record->baseCreateParam = 0;
    }

    void OnCreate(uintptr_t record) override {
        // The create parameter is the record's address as an integer, so record points to the slot
        // holding that pointer. The record is read only during creation; later steps use the
        // members and child frames.
        const GmUnlockRecord* unlock = (const GmUnlockRecord*)*(const uintptr_t*)record;
        // Comes before the children are built, because CreateDoll copies the panel's current
        // opacity to the doll, which must start invisible too.
        FrameSetOpacity(frameId, 0);
        if (!unlock || !unlock->data || unlock->type >= GM_UNLOCK_TYPES) {
            // Why: the record comes with a server message; one we cannot show leaves the queue at its turn.
            LogMsg(LOG_ERROR, "GmUnlockBlurbProc: an unlock of type %u without a usable record is not shown",
                   unlock ? unlock->type : GM_UNLOCK_TYPES);
            m_empty = true;
            return;
        }
        m_type = unlock->type;
        const wchar* name = nullptr;
        const wchar* description = nullptr;
        // CreateByType has already logged the reason. No text children exist at this point, so an
        // empty panel carries none.
        if (!CreateByType(*unlock, &name, &description)) {
            m_empty = true;
            return;
        }
        CreateText(GM_UNLOCK_CHILD_TITLE, GM_UNLOCK_TITLE_STYLE, GM_UNLOCK_TITLE_FONT, TextGet(s_unlockTitle[m_type]));
        if (const uint32_t child = CreateText(GM_UNLOCK_CHILD_NAME, GM_UNLOCK_TITLE_STYLE, GM_UNLOCK_NAME_FONT,
                                              GmUnlockHasText(name) ? name : TextGet(0))) {
            // The colour goes by address, so it has to be an object with storage and not a plain
            // number. The user data records the unlock's kind on the name frame.
            FrameSendMsg(child, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&GM_UNLOCK_NAME_COLOUR, nullptr);
            FrameSetUserData(child, m_type);
        }
        // With a description, m_seconds stays unset here and OnNotify fills in the time once the
        // text is decoded. Without one no such notification would come, so the minimum is set at
        // once.
        if (GmUnlockHasText(description))
            CreateText(GM_UNLOCK_CHILD_DESCRIPTION, GM_UNLOCK_DESCRIPTION_STYLE, GM_UNLOCK_DESCRIPTION_FONT,
                       description);
        else
            m_seconds = GM_UNLOCK_MIN_SECONDS; // nothing to decode: never held back by it
    }

    void OnTimeStep(uintptr_t) override {
        // The hero's 3D model fades with the panel.
        if (const uint32_t doll = FrameGetChild(frameId, GM_UNLOCK_CHILD_DOLL)) {
            const float opacity = FrameGetOpacity(frameId);
            FrameSendMsg(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != GM_UNLOCK_CHILD_DESCRIPTION || notify.notifyId != CTLTEXTML_NOTIFY_DECODED) return;
        // A time already set stays: a second decoding of the description neither lengthens nor
        // restarts the display.
        if (m_seconds != 0) return;
        TArray<wchar> text;
        CtlTextMlGetDecodedText(notify.childId, &text);
        // Longer texts stay up longer, but never less than the minimum. An empty decoded array is
        // replaced by an empty string, so no pointer into an empty array is passed on.
        TimeKnown(std::max(GmTextDisplaySeconds(text.Count() ? text.Ptr() : u""), GM_UNLOCK_MIN_SECONDS));
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // All three must hold: button code 0, the flag bit 0x1, and a nonzero button state. A
        // plain click without the flag leaves the panel open. Destroying the frame is the last
        // thing done, as nothing here may touch it afterwards.
        if (mouse.button == 0 && (mouse.flags & GM_UNLOCK_MOUSE_CLOSE) && mouse.buttonState) FrameDestroy(frameId);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // The picture is placed first, at its fixed size; the texts share the margins left after
        // it. Title, name and description then follow from top to bottom, each placement working
        // on the same margins, so the order of these steps is the order on screen.
        if (const uint32_t picture = Picture()) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, m_pictureSize.x,
                                         m_pictureSize.y, {}, {}};
            FrameMarginsPlace(picture, GM_UNLOCK_PLACE_PICTURE, &margins, &params);
        }
        FrameMarginsShrink(GM_UNLOCK_PICTURE_GAP, GM_UNLOCK_EDGE_LEFT, &margins);
        if (const uint32_t title = FrameGetChild(frameId, GM_UNLOCK_CHILD_TITLE))
            FrameMarginsPlace(title, GM_UNLOCK_PLACE_LINE, &margins, nullptr);
        FrameMarginsShrink(GM_UNLOCK_LINE_GAP, GM_UNLOCK_EDGE_TOP, &margins);
        if (const uint32_t name = FrameGetChild(frameId, GM_UNLOCK_CHILD_NAME))
            FrameMarginsPlace(name, GM_UNLOCK_PLACE_LINE, &margins, nullptr);
        // Leaves one line of the description's font blank between name and description. Measure
        // adds the same height and the same line gap; change both together or the description will
        // not fit.
        FrameMarginsShrink(FrameGetTextStyleHeight(GM_UNLOCK_DESCRIPTION_FONT), GM_UNLOCK_EDGE_TOP, &margins);
        if (const uint32_t description = FrameGetChild(frameId, GM_UNLOCK_CHILD_DESCRIPTION))
            FrameMarginsPlace(description, GM_UNLOCK_PLACE_DESCRIPTION, &margins, nullptr);
    }


    // After the base: as wide as the widest text beside the picture, as high as the texts or the picture.
    static void Measure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
        const GmUnlockBlurb* blurb = UiCtlInstance<GmUnlockBlurb>::Get(hdr);
        const uint32_t frame = hdr->frameId;
        // A missing child measures 0 x 0, so a panel without a description needs no special case.
        auto size = [&](uint32_t code, float width) {
            MathVec2 out = {0, 0};
            if (const uint32_t child = FrameGetChild(frame, code)) FrameMeasure(&out, child, {width, 0});
            return out;
        };
        const MathVec2 title = size(GM_UNLOCK_CHILD_TITLE, measure.width);
        const MathVec2 name = size(GM_UNLOCK_CHILD_NAME, measure.width);
        // The description wraps, so it needs a width before its height is known: the wider of
        // title and name, but at least 200. With a title of 120 and a name of 90 it is measured at
        // 200.
        const MathVec2 description =
            size(GM_UNLOCK_CHILD_DESCRIPTION, std::max(std::max(title.x, name.x), GM_UNLOCK_DESCRIPTION_MIN_WIDTH));
        // m_pictureSize is set even when the picture's frame could not be created, so the frame
        // decides whether the size counts.
        const MathVec2 picture = blurb->Picture() ? blurb->m_pictureSize : MathVec2{0, 0};
        const float textHeight = FrameGetTextStyleHeight(GM_UNLOCK_DESCRIPTION_FONT);
        measure.result->x = std::max({title.x, name.x, description.x}) + picture.x + GM_UNLOCK_PICTURE_GAP;
        measure.result->y =
            std::max(title.y + name.y + GM_UNLOCK_LINE_GAP + textHeight + description.y, picture.y);
    }

private:
    uint32_t CreateText(uint32_t code, uint32_t style, int32_t font, const wchar* coded) {
        const uint32_t child = FrameCreate(frameId, style, code, CtlTextMlProc, (uintptr_t)coded, nullptr);
        // Answers 0 on failure, which lets the caller skip the further setup of a frame that does
        // not exist.
        if (!child) return 0;
        FrameSetTextStyle(child, font);
        FrameSetMouseMask(child, 0, GM_UNLOCK_ALL_BITS);
        return child;
    }

    uint32_t Picture() const {
        // CreateByType makes at most one of these children, so the first one found is the picture.
        // The order does not matter.
        for (uint32_t code : {GM_UNLOCK_CHILD_IMAGE, GM_UNLOCK_CHILD_DOLL, GM_UNLOCK_CHILD_SKILL, GM_UNLOCK_CHILD_MISSION})
            if (const uint32_t child = FrameGetChild(frameId, code)) return child;
        return 0;
    }

    // The picture of the kind and the texts it names; false (an Error line) for data nothing can be shown of.
    bool CreateByType(const GmUnlockRecord& unlock, const wchar** name, const wchar** description) {
        // Unknown ids are refused before a child is created, so a false answer leaves no
        // half-built panel. On success name and description are set, though either may be null or
        // empty; OnCreate checks both.
        const GmUnlockCalls& calls = GmUnlockCallsGet();
        uint32_t nameText = 0, descriptionText = 0;
        switch (unlock.type) {
        case GM_UNLOCK_HERO: {
            const GmUnlockHeroData& hero = *(const GmUnlockHeroData*)unlock.data;
            // The data pointer is untyped; unlock.type alone says what it points to, so a record
            // whose type and data disagree would be misread.
            if (!calls.heroTexts(hero.heroIndex, &nameText, &descriptionText)) {
                LogMsg(LOG_ERROR, "GmUnlockBlurbProc: hero %u is unknown; its unlock is not shown", hero.heroIndex);
                return false;
            }
            *name = TextGet(nameText);
            *description = TextGet(descriptionText);
            CreateDoll(hero);
            return true;
        }
        case GM_UNLOCK_OWN: {
            const GmUnlockOwnData& own = *(const GmUnlockOwnData*)unlock.data;
            *name = own.name;
            *description = own.description;
            // Without a material no image frame is made and the unlock still shows, with its texts
            // alone.
            if (HGrMaterial material = calls.pictureMaterial(own.iconFileId)) {
                // The descriptor is a local, so the control has to take what it needs from it
                // while FrameCreate runs.
                const CtlImgDesc desc = {material, {1, 1}, {0, 0}, {GM_UNLOCK_IMAGE_W, GM_UNLOCK_IMAGE_H}};
                FrameCreate(frameId, GM_UNLOCK_IMAGE_STYLE, GM_UNLOCK_CHILD_IMAGE, CtlImgProc, (uintptr_t)&desc,
                            nullptr);
                // Gives up this function's own reference whether or not the frame was created. It
                // does not go through the call table, so a replacement pictureMaterial must return
                // null or a handle that HandleClose accepts.
                HandleClose(material);
            }
            m_pictureSize = {GM_UNLOCK_IMAGE_W, GM_UNLOCK_IMAGE_H};
            return true;
        }
        case GM_UNLOCK_MISSION: {
            const uint32_t mission = *(const uint32_t*)unlock.data;
            if (!calls.missionTexts(mission, &nameText, &descriptionText)) {
                LogMsg(LOG_ERROR, "GmUnlockBlurbProc: mission %u is unknown; its unlock is not shown", mission);
                return false;
            }
            *name = TextGet(nameText);
            *description = TextGet(descriptionText);
            FrameCreate(frameId, GM_UNLOCK_MISSION_STYLE, GM_UNLOCK_CHILD_MISSION, UiCtlMissionImageProc, mission,
                        nullptr);
            m_pictureSize = {GM_UNLOCK_DOLL_SIZE, GM_UNLOCK_DOLL_SIZE};
            return true;
        }
        case GM_UNLOCK_SKILL: {
            const uint32_t skill = *(const uint32_t*)unlock.data;
            if (!calls.skillName(skill, &nameText)) {
                LogMsg(LOG_ERROR, "GmUnlockBlurbProc: skill %u is unknown; its unlock is not shown", skill);
                return false;
            }
            *name = TextGet(nameText);
            *description = calls.skillDescription(skill);
            // The icon is created without a skill and told which one by message, so a failed
            // creation only loses the picture.
            if (const uint32_t icon =
                    FrameCreate(frameId, GM_UNLOCK_SKILL_STYLE, GM_UNLOCK_CHILD_SKILL, Controls::SkillImage::Proc, 0,
                                nullptr))
                FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
            m_pictureSize = {GM_UNLOCK_DOLL_SIZE, GM_UNLOCK_DOLL_SIZE};
            return true;
        }
        default:
            return false;
        }
    }

    void CreateDoll(const GmUnlockHeroData& hero) {
        m_pictureSize = {GM_UNLOCK_DOLL_SIZE, GM_UNLOCK_DOLL_SIZE};
        const GmUnlockCalls& calls = GmUnlockCallsGet();
        const uint32_t doll = FrameCreate(frameId, GM_UNLOCK_DOLL_STYLE, GM_UNLOCK_CHILD_DOLL, GmDollProc, 0, nullptr);
        if (!doll) return;
        // The composite is closed through the same table that made it, so a test can hand out its
        // own handles. When none can be made, the doll frame stays and keeps its place in the
        // layout.
        if (HComposite composite = calls.heroComposite(hero.modelFileId, hero.textureFileId)) {
            FrameSendMsg(doll, DOLL_MSG_SHOW, (uintptr_t)&composite, nullptr);
            calls.closeComposite(composite);
        }
        // The panel is still at opacity 0 here. Sending it now keeps the model from appearing at
        // full strength before the first time step.
        const float opacity = FrameGetOpacity(frameId);
        FrameSendMsg(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
        const GmDollBackgroundColour white = {{0xFF, 0xFF, 0xFF, 0xFF}, 1};
        FrameSendMsg(doll, DOLL_MSG_BACKGROUND, (uintptr_t)&white, nullptr);
        const GmDollMouse mouse = {0, 0, DOLL_VIEW_NONE};
        FrameSendMsg(doll, DOLL_MSG_MOUSE, (uintptr_t)&mouse, nullptr);
        const GmDollView view = {GM_UNLOCK_DOLL_VIEW, 1};
        FrameSendMsg(doll, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }

    void StartShowing() override {
        // Stops a timer left from an earlier showing, so that showing again starts the full time
        // afresh.
        FrameKillTimer(frameId, GM_UNLOCK_TIMER);
        FrameFadeOpacity(frameId, 0, 1, GM_UNLOCK_FADE, 0);
        // The added 1 equals the fade length: with 5 seconds to show the timer runs for 6. It is a
        // literal, so a changed GM_UNLOCK_FADE does not change it.
        FrameSetTimer(frameId, GM_UNLOCK_TIMER, m_seconds + 1);
        if (!m_chatted) {
            // Why: a queue may ask an item to show again; the unlock is announced in the chat once.
            m_chatted = true;
            TArray<wchar> name;
            // The name is read back from its frame in coded form, because the record and its
            // strings were only used during creation. If the frame is missing or its text is
            // empty, nothing is written to the chat, and the announcement is not tried again.
            if (const uint32_t child = FrameGetChild(frameId, GM_UNLOCK_CHILD_NAME))
                CtlTextMlGetCodedText(child, &name);
            if (name.Count() && name[0])
                GmUnlockCallsGet().chat(GM_UNLOCK_CHAT_CHANNEL,
                                        TextFormat(s_unlockChat[m_type], TEXT_PARAM_SEGMENT1, name.Ptr()));
        }
        FrameActivate(frameId);
    }

    uint32_t m_type = 0;
    MathVec2 m_pictureSize = {0, 0};
    bool m_chatted = false;
};

// The default table's calls.
bool GmUnlockHeroTexts(uint32_t hero, uint32_t* name, uint32_t* description) {
    // The range is checked before the lookup, and a null row is refused as well; in both cases the
    // outputs stay untouched.
    if (hero >= CONST_HEROES) return false;
    const ConstHeroData* row = ConstHeroGetClientData(hero);
    if (!row) return false;
    *name = row->nameText;
    *description = row->text2;
    return true;
}

bool GmUnlockMissionTexts(uint32_t mission, uint32_t* name, uint32_t* description) {
    // The lookup returns a reference, so there is no null to test for and this range check is the
    // only guard.
    if (mission >= MISSIONS) return false;
    const ConstMissionClientData& row = ConstMissionGetClientData(mission);
    *name = row.nameText;
    *description = row.descText;
    return true;
}

bool GmUnlockSkillName(uint32_t skill, uint32_t* name) {
    // Skill 0 is refused like one past the table, so it is logged as unknown and not shown.
    if (skill == 0 || skill >= SKILLS) return false;
    const ConstSkillData* row = ConstSkillGetData(skill);
    if (!row) return false;
    *name = row->nameText;
    return true;
}

const wchar* GmUnlockSkillDescription(uint32_t skill) {
    // Does no range check of its own; CreateByType calls it only after skillName has accepted the
    // skill.
    return GmSkillGetDescriptionRange(skill);
}

HComposite GmUnlockHeroComposite(uint32_t modelFileId, uint32_t textureFileId) {
    const MathVec3 origin = {0, 0, 0};
    return CpsCreateCreature(modelFileId, textureFileId, &origin, nullptr, nullptr);
}

void GmUnlockCloseComposite(HComposite composite) {
    HandleClose((HHandle)composite);
}

} // namespace

int32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Measuring takes this path only when the frame's param slot is filled, because Measure reads
    // members of the instance. The base runs first, and Measure then overwrites both width and
    // height in the same result. Every other message goes to the instance's procedure.
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        GmUnlockBlurb::Measure(hdr, *(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<GmUnlockBlurb>::Proc(hdr, msg, result);
}

// Answers 0 when the record is unusable or the view gives no queue, otherwise what the enqueue
// returns. The data is checked here and again in OnCreate, which also checks the type.
uint32_t GmViewQueueUnlockBlurb(uint32_t view, const GmUnlockRecord* record) {
    if (!record || !record->data) {
        LogMsg(LOG_ERROR, "GmViewQueueUnlockBlurb: an unlock without its record is dropped");
        return 0;
    }
    const uint32_t queue = GmViewShowUnlockBlurb(view);
    if (!queue) return 0;
    // Only the record's address is queued, not its contents, so the caller must keep the record
    // and its data alive until the queue has created the panel.
    return UiFrameQueueEnqueue(queue, {0, 0, GmUnlockBlurbProc, (uintptr_t)record});
}

GmUnlockCalls GmUnlockDefaultCalls() {
    // Filled by position, so the order must match the fields of GmUnlockCalls. The hero and
    // mission text functions have the same signature; swapping them would still compile.
    return {GmUnlockHeroTexts,      GmUnlockMissionTexts,   GmUnlockSkillName,     GmUnlockSkillDescription,
            GmUnlockHeroComposite,  GmUnlockCloseComposite, UiMaterialFromFileId, CommCliDisplayCodedText};
}

void GmUnlockSetCallsForTest(const GmUnlockCalls* calls) {
    s_gmUnlockCalls = calls;
}
