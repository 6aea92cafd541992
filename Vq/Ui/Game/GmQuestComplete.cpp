// GmQuestComplete.cpp: the completion display: the model by the kind of completion, the notes and the rewards
// with their fades and chat lines, the timers that end each part and close the empty display.
#include "Vq/Ui/Game/GmQuestComplete.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmCinematicEffects.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <cmath>

namespace {

// Shows a finished quest or mission as an animated model with two texts, in a frame that closes
// itself. Completion messages reach AnswerMsg, which brings the two record layouts into one
// Completion for Show; Show replaces the model, the notes and the rewards in turn, then asks for a
// new layout. The handler owns the model and light handles, while the texts are child frames
// looked up by code. Each part has its own timer, killed before the part is replaced, and a
// repeating check destroys the frame once no part is left. Model, light, mission and chat calls go
// through the table behind s_qcCalls.
constexpr uint32_t QC_CLASS_STYLE = 0x40;
constexpr uint32_t QC_NOTES_STYLE = 0x80100, QC_REWARDS_STYLE = 0x100;
// The text time runs from the start of the fade in, so a text is fully opaque for about 7 - 1 = 6
// seconds and is gone about 8 seconds after it appeared.
constexpr float QC_CHECK_SECONDS = 1, QC_FADE_SECONDS = 1, QC_TEXT_SECONDS = 7;
constexpr float QC_NOTES_BELOW_TOP = 70, QC_REWARDS_ABOVE_BOTTOM = 60;
constexpr uint32_t QC_CHAT = 10;
constexpr uint32_t QC_MODEL_FLAGS = 18, QC_PLAY_FLAGS = 4;
constexpr float QC_FOV = 1.3089970f, QC_FAR = 1000;
constexpr uint32_t QC_CLEAR_DEPTH = 2;

// The solo model uses the primary and secondary animations and their two AFTER forms; the party
// model uses primary, secondary and BOTH, and has no AFTER form here.
constexpr uint32_t QC_ANIM_PRIMARY = 0xEED59343, QC_ANIM_BOTH = 0x36375250, QC_ANIM_SECONDARY = 0xEFFC3528;
constexpr uint32_t QC_ANIM_PRIMARY_AFTER = 0xCB8A2E7F, QC_ANIM_SECONDARY_AFTER = 0xB23844D1;
constexpr uint32_t QC_MODEL_PARTY = 293044, QC_MODEL_SOLO = 9179;
// Both medal tables are indexed by medal - 1. GmQuestCompleteChooseModel admits medals below
// CHAR_MISSION_MEDALS, so a higher limit needs further entries in both.
constexpr uint32_t QC_MEDAL_ANIM_PARTY[3] = {0xEED59343, 0x36375250, 0x3000A470};
constexpr uint32_t QC_MEDAL_ANIM_SOLO[3] = {0x31E4DA33, 0x36375250, 0x3000A470};

constexpr uint32_t QC_TEXT_BREAK = 2, QC_TEXT_NONE = 3, QC_TEXT_PRIMARY = 1235, QC_TEXT_SECONDARY = 1236;
// The digits say which values a text takes, counted in the order a, c, b of the reward's fields:
// VALUES13 shows a and b.
constexpr uint32_t QC_TEXT_VALUE1 = 1237, QC_TEXT_VALUES12 = 61802, QC_TEXT_VALUES123 = 61803,
                   QC_TEXT_VALUES13 = 64899;
constexpr uint32_t QC_TEXT_MEDAL_HEAD = 33631, QC_TEXT_MEDAL_LINE = 33630, QC_TEXT_MEDAL_CHAT = 33632;

// ---- Real calls

HModel QcModelCreate(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const MathVec3 origin = {0, 0, 0};
    return ModelCreate(path, &origin, QC_MODEL_FLAGS, nullptr);
}
void QcModelPlay(HModel model, uint32_t animation) {
    ModelPlaySequence(model, animation, QC_PLAY_FLAGS);
}
// Takes the length of the first sequence found for the animation. False means there is none, and
// then seconds is left untouched; a length that is not finite or not positive comes back as 0 with
// true, so the caller's timer never gets a bad number.
bool QcModelSeconds(HModel model, uint32_t animation, float* seconds) {
    unsigned count = 0, first = 0;
    ModelFindSequences(model, animation, &count, &first);
    if (!count) return false;
    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(model, first, &info);
    *seconds = std::isfinite(info.seconds) && info.seconds > 0 ? info.seconds : 0;
    return true;
}
void QcModelRelease(HModel model) {
    HandleCloseIfValid(model);
}
HGrLight QcLightCreate() {
    static constexpr uint8_t s_white[3] = {255, 255, 255};
    const HGrLight light = GrLightCreateGlobal(0, s_white, 1);
    if (!light) return nullptr;
    const MathVec3 direction = {1, -1, 1};
    GrLightSetDirection(light, &direction, 0);
    GrLightSetAmbient(light, s_white, 0.5f);
    // Linked only while the display renders.
    GrLightDisable(light);
    return light;
}
void QcLightRelease(HGrLight light) {
    HandleCloseIfValid(light);
}
void QcRender(HModel model, HGrLight light, float elapsed) {
    // Up is negative z, so the eye at z -35 looks slightly down on the model at the origin. The
    // eye is about 252 units away, well inside the far distance of 1000.
    const MathVec3 eye = {0, 250, -35}, at = {0, 0, 0}, up = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
    // Why a colour although only the depth is cleared: the device reads the word whatever the flags say.
    const uint32_t none = 0;
    // Depth left by what was drawn earlier would hide parts of the model; clearing it alone lets
    // the model draw over that picture without erasing it.
    GrDeviceClear(nullptr, QC_CLEAR_DEPTH, &none);
    if (light) GrLightEnable(light);
    TArray<HGrModel> parts;
    ModelAnimate(model, elapsed, &parts, 0);
    // An animation step may yield no parts; the camera and draw calls are skipped then, but the
    // light is still disabled below.
    if (parts.Count()) {
        GrModelsSetCamera(parts.Count(), parts.Ptr());
        GrDeviceDrawModels(nullptr, parts.Count(), parts.Ptr(), 0);
    }
    if (light) GrLightDisable(light);
}
// An index of MISSIONS or more counts as no current mission. The outputs are written only on true,
// so the caller must set them beforehand if it reads them after a false.
bool QcMission(uint32_t* world, uint32_t* nameText) {
    const uint32_t mission = MissionCliGetMission();
    if (mission >= MISSIONS) return false;
    const ConstMissionClientData& data = ConstMissionGetClientData(mission);
    *world = data.world;
    *nameText = data.nameText;
    return true;
}
void QcChat(const wchar* coded) {
    CommCliDisplayCodedText(QC_CHAT, coded);
}

const GmQuestCompleteCalls s_qcRealCalls = GmQuestCompleteDefaultCalls();
// The display calls through this pointer rather than the table itself, so replacing the pointer
// also affects a display that is already open.
const GmQuestCompleteCalls* s_qcCalls = &s_qcRealCalls;

// ---- The display

class QuestComplete : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { *record->style |= QC_CLASS_STYLE; }

    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        // The loop relies on the five message ids being consecutive, as does the range test in
        // AnswerMsg; a new completion message must extend the range without a gap.
        for (uint32_t id = QUEST_COMPLETE_MSG_QUEST; id <= QUEST_COMPLETE_MSG_OTHER; ++id)
            FrameSubscribeMsg(frameId, id);
        FrameSetProjection(frameId, QC_FOV, QC_FAR, 0);
        // The first check comes one second after creation, so a display that has received no
        // completion by then closes.
        FrameSetTimer(frameId, QUEST_COMPLETE_TIMER_CHECK, QC_CHECK_SECONDS);
    }
    void OnDestroy() override { ReleaseModel(); }

    // Turns the message into a Completion and shows it at once. The return value is false on each
    // path, whether the message was shown, dropped or not a completion.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId < QUEST_COMPLETE_MSG_QUEST || hdr->msgId > QUEST_COMPLETE_MSG_OTHER) return false;
        // Why: 0x10000159 also goes out without a record when the character's counters change.
        if (!msg) {
            LogMsg(LOG_ERROR, "GmQuestComplete: completion 0x%x without its record is dropped", hdr->msgId);
            return false;
        }
        if (hdr->msgId == QUEST_COMPLETE_MSG_MISSION_MEDAL) {
            // The medal message carries the character module's pending records: the medal, the notes and
            // eight-word rewards whose first four words are {kind, value 1, value 2, value 3}.
            const CharUiPendingRecords& medal = *(const CharUiPendingRecords*)msg;
            // The eight-word entries cannot be passed on as they are because the display's reward
            // type has a different layout, so four words of each are copied. The array lives until
            // Show returns, which is as long as the Completion refers to it.
            TArray<CharUiQuestNotifyEntry> rewards;
            if (medal.entries) {
                for (uint32_t i = 0; i < medal.count; ++i) {
                    const uint32_t* w = medal.entries[i].words;
                    rewards.Add({w[0], w[1], w[2], w[3]});
                }
            }
            Show(hdr->msgId,
                 {medal.text, medal.count, medal.entries ? rewards.Ptr() : nullptr, medal.value, 0});
            return false;
        }
        const GmQuestCompleteRecord& record = *(const GmQuestCompleteRecord*)msg;
        // The character module leaves the notes slot empty: these messages carry no notes.
        // Why: only the non-medal mission message carries the flags; the other records end after the rewards.
        const bool flags = hdr->msgId == QUEST_COMPLETE_MSG_MISSION_NON_MEDAL;
        Show(hdr->msgId,
             {nullptr, record.count, record.rewards, flags ? record.fourth : 0u, flags ? record.fifth : 0u});
        return false;
    }

    void OnTimer(uintptr_t record) override {
        switch (((const FrameMsgTimer*)record)->code) {
        case QUEST_COMPLETE_TIMER_MODEL:
            ReleaseModel();
            break;
        case QUEST_COMPLETE_TIMER_NOTES:
            // Only the fade starts here. The child exists until the fade has destroyed it, so the
            // check timer keeps the display open meanwhile.
            FadeOut(QUEST_COMPLETE_CHILD_NOTES);
            break;
        case QUEST_COMPLETE_TIMER_REWARDS:
            FadeOut(QUEST_COMPLETE_CHILD_REWARDS);
            break;
        case QUEST_COMPLETE_TIMER_CHECK:
            // The model counts as gone when its handle is null, the texts when their child frames
            // no longer exist. A model whose creation failed therefore does not hold the display
            // open.
            if (!m_model && !Child(QUEST_COMPLETE_CHILD_NOTES) && !Child(QUEST_COMPLETE_CHILD_REWARDS)) {
                FrameDestroy(frameId);
                // The return matters: after FrameDestroy the timer must not be set again on this
                // frame.
                return;
            }
            // The check is set anew after each run that finds something left; without this line
            // the display would be tested once and then stay.
            FrameSetTimer(frameId, QUEST_COMPLETE_TIMER_CHECK, QC_CHECK_SECONDS);
            break;
        }
    }

    void OnRender3D(uintptr_t record) override {
        if (!m_model || !record) return;
        const float elapsed = ((const FrameMsgRender3D*)record)->elapsed;
        // An elapsed time that is negative or not finite becomes 0, so the model is drawn in its
        // present pose and its animation does not run back.
        s_qcCalls->render(m_model, m_light, std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0);
    }

    // Positions count upwards from the bottom edge. With a height of 1080, no bars and notes 50
    // high, the notes start at 1080 - 0 - 70 - 50 = 960; the rewards start at 0 + 60 = 60. Bars
    // push both texts inwards, and each is centred: a text 400 wide in a width of 1920 starts at
    // 760.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect bars = {0, 0, 0, 0}; // {left, bottom, right, top}
        GmCinematicGetBarInsets(&bars);
        if (const uint32_t notes = Child(QUEST_COMPLETE_CHILD_NOTES)) {
            const MathVec2 size = Measured(notes, layout.width);
            FrameSetRect(notes,
                         {(layout.width - size.x) / 2, layout.height - bars.y1 - QC_NOTES_BELOW_TOP - size.y},
                         size);
        }
        if (const uint32_t rewards = Child(QUEST_COMPLETE_CHILD_REWARDS)) {
            const MathVec2 size = Measured(rewards, layout.width);
            FrameSetRect(rewards, {(layout.width - size.x) / 2, bars.y0 + QC_REWARDS_ABOVE_BOTTOM}, size);
        }
    }

private:
    // Gives 0 when there is no child with that code, which the callers use as the test for an
    // absent text.
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    static MathVec2 Measured(uint32_t frame, float width) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, frame, {width, 0});
        return size;
    }

    // A completion as every message gives it.
    struct Completion {
        const wchar* notes;
        uint32_t count;
        const CharUiQuestNotifyEntry* rewards;
        // For the medal message fourth is the medal and fifth is 0; for the non-medal mission
        // message they are the flags held and gained; for the others both are 0.
        uint32_t fourth, fifth;
    };

    // Replaces whatever an earlier completion left on display, part by part. Chat lines come out
    // in the order notes, primary and secondary flag, rewards, because each step writes its own.
    void Show(uint32_t msgId, const Completion& record) {
        bool chosen = false;
        GmQuestCompleteModel model = {};
        uint32_t world = 0, nameText = 0;
        const bool inMission = s_qcCalls->mission(&world, &nameText);
        if (msgId == QUEST_COMPLETE_MSG_MISSION_MEDAL || msgId == QUEST_COMPLETE_MSG_MISSION_NON_MEDAL) {
            // The mission test comes first for a reason: with no mission, world is still 0, which
            // the non-medal case would accept as a real world. The fourth value is passed as both
            // medal and held flags, since the message id decides which of the two is read.
            chosen =
                inMission && GmQuestCompleteChooseModel(msgId, record.fourth, record.fourth, record.fifth,
                                                        s_qcCalls->partyFlag(), world, &model);
        } else {
            // These messages choose by id alone, so the other arguments are placeholders and the
            // party flag is not asked for.
            chosen = GmQuestCompleteChooseModel(msgId, 0, 0, 0, false, 0, &model);
        }
        if (!chosen) {
            LogMsg(LOG_ERROR,
                   "GmQuestComplete: completion 0x%x (%u, %u, world %u) has no model; shown without one",
                   msgId, record.fourth, record.fifth, world);
            // The old model must go as well, or a completion without a model would appear beside
            // the previous one's. The notes and rewards are still shown.
            FrameKillTimer(frameId, QUEST_COMPLETE_TIMER_MODEL);
            ReleaseModel();
        } else {
            SetModel(model);
        }
        // An empty text is treated like a missing one, so no blank child frame is created and no
        // blank line reaches the chat.
        SetNotes(record.notes && record.notes[0] ? record.notes : nullptr);
        if (msgId == QUEST_COMPLETE_MSG_MISSION_NON_MEDAL) {
            // Tests the flags gained, not those held, so an objective completed earlier is not
            // announced again. With held 1 and gained 2 only the secondary line is written.
            if (record.fifth & COMPLETION_FLAG_PRIMARY) s_qcCalls->chat(TextGet(QC_TEXT_PRIMARY));
            if (record.fifth & COMPLETION_FLAG_SECONDARY) s_qcCalls->chat(TextGet(QC_TEXT_SECONDARY));
        }
        SetRewards(record, msgId != QUEST_COMPLETE_MSG_QUEST, inMission ? nameText : 0);
        FrameInvalidateLayout(frameId);
    }

    // Releases whichever of the two handles is set and nulls both, so it can be called again, and
    // so that OnRender3D and the closing check see the model as gone.
    void ReleaseModel() {
        if (m_model) s_qcCalls->modelRelease(m_model);
        if (m_light) s_qcCalls->lightRelease(m_light);
        m_model = nullptr;
        m_light = nullptr;
    }

    void SetModel(const GmQuestCompleteModel& model) {
        // A timer still running for the previous model would otherwise end the new one early.
        FrameKillTimer(frameId, QUEST_COMPLETE_TIMER_MODEL);
        ReleaseModel();
        m_model = s_qcCalls->modelCreate(model.fileId);
        if (!m_model) return;
        s_qcCalls->modelPlay(m_model, model.animation);
        m_light = s_qcCalls->lightCreate();
        float seconds = 0;
        // The light is created before this test, so the failure path has to go through
        // ReleaseModel, which frees both handles.
        if (!s_qcCalls->modelSeconds(m_model, model.animation, &seconds)) {
            // Why: a model without the animation would stand still forever and keep the display open.
            LogMsg(LOG_ERROR, "GmQuestComplete: model %u has no sequence 0x%08x; shown without a model",
                   model.fileId, model.animation);
            ReleaseModel();
            return;
        }
        // The model is shown for one length of its sequence; when the timer fires, OnTimer
        // releases it without a fade.
        FrameSetTimer(frameId, QUEST_COMPLETE_TIMER_MODEL, seconds);
    }

    void SetNotes(const wchar* coded) {
        // The timer goes with the old child: left running, it would fade the new notes out before
        // their time.
        FrameKillTimer(frameId, QUEST_COMPLETE_TIMER_NOTES);
        if (const uint32_t notes = Child(QUEST_COMPLETE_CHILD_NOTES)) FrameDestroy(notes);
        if (!coded) return;
        if (!ShowText(QUEST_COMPLETE_CHILD_NOTES, QC_NOTES_STYLE, coded, QUEST_COMPLETE_TIMER_NOTES)) return;
        // Reached only when the child was created, so notes that could not be displayed are not
        // written to the chat either.
        s_qcCalls->chat(coded);
    }

    // toChat is false for the plain quest message, whose rewards are displayed but not repeated in
    // chat. missionName is 0 outside a mission and is used only in the medal chat lines.
    void SetRewards(const Completion& record, bool toChat, uint32_t missionName) {
        FrameKillTimer(frameId, QUEST_COMPLETE_TIMER_REWARDS);
        if (const uint32_t rewards = Child(QUEST_COMPLETE_CHILD_REWARDS)) FrameDestroy(rewards);
        if (!record.count) return;
        TArray<wchar> text;
        if (!GmQuestCompleteRewardsText(record.rewards, record.count, &text)) return;
        // The result is not tested, unlike in SetNotes: the chat lines below are written even if
        // the child could not be created.
        ShowText(QUEST_COMPLETE_CHILD_REWARDS, QC_REWARDS_STYLE, text.Ptr(), QUEST_COMPLETE_TIMER_REWARDS);
        if (!toChat) return;
        // The text function has succeeded here, so there is at least one record, and either the
        // first is plain or all are medals. That is why the first kind alone decides the form.
        if (record.rewards[0].kind == QUEST_COMPLETE_REWARD_PLAIN) {
            s_qcCalls->chat(text.Ptr());
            return;
        }
        TArray<wchar> medal, mission, line;
        TextGetInto(&mission, missionName);
        // The chat gets one line for each medal, naming the mission too, instead of the multi-line
        // text on display. Two medals give two chat lines.
        for (uint32_t i = 0; i < record.count; ++i) {
            const CharUiQuestNotifyEntry& reward = record.rewards[i];
            TextGetInto(&medal, ConstCharGetMissionMedalName(reward.kind));
            TextFormatInto(&line, QC_TEXT_MEDAL_CHAT, TEXT_PARAM_NUM1, reward.a, TEXT_PARAM_NUM1 + 1,
                           reward.c, TEXT_PARAM_NUM1 + 2, reward.b, TEXT_PARAM_SEGMENT1, medal.Ptr(),
                           TEXT_PARAM_SEGMENT1 + 1, mission.Ptr());
            s_qcCalls->chat(line.Ptr());
        }
    }

    // Creates one text child, starts its fade in and sets the timer that will fade it out. The
    // caller must already have killed that timer and destroyed the old child with the same code.
    // On failure no timer is set.
    bool ShowText(uint32_t code, uint32_t style, const wchar* coded, uint32_t timer) {
        const uint32_t child = FrameCreate(frameId, style, code, CtlTextMlProc, (uintptr_t)coded, nullptr);
        if (!child) return false;
        // The texts wear the tooltip look.
        FrameAddClass(child, UiCtlTipProc, 0);
        FrameSetMouseMask(child, 0, ~0u);
        FrameFadeOpacity(child, 0, 1, QC_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // The timer belongs to the display and not to the child, so OnTimer receives it and looks
        // the child up by code.
        FrameSetTimer(frameId, timer, QC_TEXT_SECONDS);
        return true;
    }

    void FadeOut(uint32_t code) {
        // The text may already be absent or on its way out when the timer fires; a second fade is
        // not started on it then.
        if (const uint32_t child = Child(code); child && !FrameIsDestroying(child))
            FrameFadeOpacity(child, 1, 0, QC_FADE_SECONDS, FRAME_FADE_DESTROY);
    }

    // Owned by the handler and released through the call table; null means there is nothing to
    // render.
    HModel m_model = nullptr;
    // Created after the model and released with it. It may be null while a model is shown, and the
    // model is then drawn without it.
    HGrLight m_light = nullptr;
};

} // namespace

// Depends on its arguments alone. Which of them matter follows from msgId: medal, party flag and
// world for a medal; held, gained, party flag and world for a non-medal mission; none for the
// rest.
bool GmQuestCompleteChooseModel(uint32_t msgId, uint32_t medal, uint32_t held, uint32_t gained,
                                bool partyFlag, uint32_t world, GmQuestCompleteModel* out) {
    switch (msgId) {
    case QUEST_COMPLETE_MSG_QUEST:
        *out = {301094, 0x35E6AE29};
        return true;
    case QUEST_COMPLETE_MSG_QUEST_LISTED:
        *out = {301107, 0x35E6AE29};
        return true;
    case QUEST_COMPLETE_MSG_OTHER:
        *out = {QC_MODEL_PARTY, 0xD08981E2};
        return true;
    case QUEST_COMPLETE_MSG_MISSION_MEDAL:
        // Medal 0 must be refused before the tables are read, since medal - 1 would wrap to a huge
        // index.
        if (medal < 1 || medal >= CHAR_MISSION_MEDALS) return false;
        if (world != 2 && world != 4 && world != 5) return false;
        if (partyFlag) {
            *out = {QC_MODEL_PARTY, QC_MEDAL_ANIM_PARTY[medal - 1]};
        } else {
            *out = {world == 2 ? 175190u : 229493u, QC_MEDAL_ANIM_SOLO[medal - 1]};
        }
        return true;
    case QUEST_COMPLETE_MSG_MISSION_NON_MEDAL: {
        if (world > 1) return false;
        if (partyFlag) {
            // With the party flag, held and gained flags count together: held 2 and gained 1 make
            // 3 and choose QC_ANIM_BOTH. Held flags alone are enough to choose a model here.
            const uint32_t both = held | gained;
            if (both & COMPLETION_FLAG_PRIMARY) {
                *out = {QC_MODEL_PARTY, (both & COMPLETION_FLAG_SECONDARY) ? QC_ANIM_BOTH : QC_ANIM_PRIMARY};
            } else if (both & COMPLETION_FLAG_SECONDARY) {
                *out = {QC_MODEL_PARTY, QC_ANIM_SECONDARY};
            } else {
                return false;
            }
            return true;
        }
        // Without the party flag only a newly gained flag chooses a model, and held flags merely
        // select the AFTER form. Gained 1 with held 2 gives QC_ANIM_PRIMARY_AFTER; gained 3 with
        // held 0 takes this branch and gives QC_ANIM_PRIMARY, because primary is tested first.
        if (gained & COMPLETION_FLAG_PRIMARY) {
            *out = {QC_MODEL_SOLO,
                    (held & COMPLETION_FLAG_SECONDARY) ? QC_ANIM_PRIMARY_AFTER : QC_ANIM_PRIMARY};
        } else if (gained & COMPLETION_FLAG_SECONDARY) {
            *out = {QC_MODEL_SOLO,
                    (held & COMPLETION_FLAG_PRIMARY) ? QC_ANIM_SECONDARY_AFTER : QC_ANIM_SECONDARY};
        } else {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// The first record decides the form: one plain text, or a heading followed by a line for each
// medal. On true the caller may rely on rewards being non-null and count being at least 1.
bool GmQuestCompleteRewardsText(const CharUiQuestNotifyEntry* rewards, uint32_t count, TArray<wchar>* text) {
    text->Clear();
    if (!count) return false;
    if (!rewards) {
        LogMsg(LOG_ERROR, "GmQuestComplete: %u rewards without their records are not shown", count);
        return false;
    }
    const CharUiQuestNotifyEntry& first = rewards[0];
    if (first.kind == QUEST_COMPLETE_REWARD_PLAIN) {
        // A plain reward comes alone; companions are the sender's fault and only the first is shown.
        if (count > 1)
            LogMsg(LOG_ERROR, "GmQuestComplete: a plain reward with %u companions; the first is shown",
                   count - 1);
        // The texts number their values in the order a, c, b, so v2 comes from c and v3 from b.
        // The medal lines here and in the chat use the same order.
        const uint32_t v1 = first.a, v2 = first.c, v3 = first.b;
        // A first value of 0 selects the fixed text whatever the other two hold. Otherwise the
        // non-zero values pick the format: a 100, b 5, c 0 gives v1 100 and v3 5, hence VALUES13.
        if (!v1) {
            TextGetInto(text, QC_TEXT_NONE);
        } else if (v2 && v3) {
            TextFormatInto(text, QC_TEXT_VALUES123, TEXT_PARAM_NUM1, v1, TEXT_PARAM_NUM1 + 1, v2,
                           TEXT_PARAM_NUM1 + 2, v3);
        } else if (v2) {
            TextFormatInto(text, QC_TEXT_VALUES12, TEXT_PARAM_NUM1, v1, TEXT_PARAM_NUM1 + 1, v2);
        } else if (v3) {
            // v3 goes into the second number slot, because this text has two numbers and not a gap
            // where v2 would be.
            TextFormatInto(text, QC_TEXT_VALUES13, TEXT_PARAM_NUM1, v1, TEXT_PARAM_NUM1 + 1, v3);
        } else {
            TextFormatInto(text, QC_TEXT_VALUE1, TEXT_PARAM_NUM1, v1);
        }
        return true;
    }
    // All kinds are checked before any text is built, so one bad record among several suppresses
    // the whole list instead of leaving part of it.
    for (uint32_t i = 0; i < count; ++i) {
        if (rewards[i].kind < 1 || rewards[i].kind >= CHAR_MISSION_MEDALS) {
            LogMsg(LOG_ERROR,
                   "GmQuestComplete: reward %u of kind %u is neither a medal nor plain; no rewards shown", i,
                   rewards[i].kind);
            text->Clear();
            return false;
        }
    }
    TextGetInto(text, QC_TEXT_MEDAL_HEAD);
    TArray<wchar> medal;
    for (uint32_t i = 0; i < count; ++i) {
        const CharUiQuestNotifyEntry& reward = rewards[i];
        // The break comes before each line, the first included, which parts the heading from the
        // medals and leaves no break at the end.
        TextAppend(text, QC_TEXT_BREAK);
        TextGetInto(&medal, ConstCharGetMissionMedalName(reward.kind));
        TextAppendFormat(text, QC_TEXT_MEDAL_LINE, TEXT_PARAM_NUM1, reward.a, TEXT_PARAM_NUM1 + 1, reward.c,
                         TEXT_PARAM_NUM1 + 2, reward.b, TEXT_PARAM_SEGMENT1, medal.Ptr());
    }
    return true;
}

// Each entry has to be filled, as the display calls them without testing for null; a call added to
// the table needs its real function here too.
GmQuestCompleteCalls GmQuestCompleteDefaultCalls() {
    GmQuestCompleteCalls calls = {};
    calls.modelCreate = QcModelCreate;
    calls.modelPlay = QcModelPlay;
    calls.modelSeconds = QcModelSeconds;
    calls.modelRelease = QcModelRelease;
    calls.lightCreate = QcLightCreate;
    calls.lightRelease = QcLightRelease;
    calls.render = QcRender;
    calls.partyFlag = PartyCliTestFlag10;
    calls.mission = QcMission;
    calls.chat = QcChat;
    return calls;
}

// Keeps the pointer and not a copy, so the table must outlive its use. Handles are released
// through whichever table is current, so swapping while a display holds a model would release it
// through a different table from the one that created it.
void GmQuestCompleteSetCallsForTest(const GmQuestCompleteCalls* calls) {
    s_qcCalls = calls ? calls : &s_qcRealCalls;
}

int32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<QuestComplete>::Proc(hdr, msg, result);
}
