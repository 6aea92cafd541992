// AvCharDamageTest.cpp: a character view's damage and heal numbers by viewer and allegiance, the refused
// positive damage, the hit flash, knock-downs scaled into their time, the status rows, death with its empty
// hands and revealed drops, and resurrection with the reported items, on a running agent view.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlPreload.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvCharModel.h"
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/Const/ConstAvContent.h"

#include <cstring>
#include <string>
#include <vector>

using IAgentView::CChar;
using IAgentView::CTrigger;

namespace {

constexpr unsigned DAMAGE_TEST_MSG_TAKEN = 0x1000000B, DAMAGE_TEST_MSG_UNSEEN = 0x1000001F,
                   DAMAGE_TEST_MSG_RESURRECTED = 0x1000008E;
// The player id and the agent id differ on purpose: SetUp maps player 7 to agent 9, and a damage
// counts as the viewer's own by its source agent, 9. Source 4 in the tests is a stranger.
constexpr uint32_t DAMAGE_TEST_PLAYER = 7, DAMAGE_TEST_LOCAL_AGENT = 9; // the local player's own agent
// The third item is left out of itemTypes in SetUp, so equipping it takes the path for an item
// nobody reported.
constexpr uint32_t DAMAGE_TEST_SWORD = 101, DAMAGE_TEST_SHIELD = 102, DAMAGE_TEST_UNKNOWN = 103;
constexpr uint32_t DAMAGE_TEST_KNOCK_FILE = 700101;
constexpr uint32_t DAMAGE_TEST_KNOCK_CLASS = CHAR_CLASS_MONSTER_BASE + 7;

// A raw UI message of the ids the fixture listens to beside the scene's.
struct DamageTestMsg {
    unsigned id;
    // A copy of the payload, so it can be read after the message call has returned.
    std::vector<uint32_t> words;
};

class AvCharDamageTest : public AvTestScene, protected AvErrorLines {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        // The model files of the ghosts a hurt or a heal starts, so that they show.
        for (const unsigned content : {CONST_AV_HURT_GHOST, CONST_AV_HEAL_GHOST})
            ASSERT_TRUE(PackModelFile(ConstAvGetContent(content), MdlPackedCharacterModel()));
        // Cleared before the handlers go in, so a test starts with no lines left from the one
        // before.
        s_errors.clear();
        s_raw.clear();
        s_calls.clear();
        LogAddHandler(RecordError);
        StandInSetRecorder([](const char* receiver, const char* args) {
            s_calls.push_back(std::string(receiver) + " " + args);
        });
        const uint32_t frame = FrameCreate(0, 0, 0, Listener, 0, nullptr);
        for (unsigned id : {(unsigned)AV_MSG_NUMBER, DAMAGE_TEST_MSG_TAKEN, DAMAGE_TEST_MSG_UNSEEN, DAMAGE_TEST_MSG_RESURRECTED})
            FrameSubscribeMsg(frame, id);
        // The local player and its agent must be known before a damage is shown, since the choice
        // between number and no number depends on the source being that agent.
        g_avTestModules.playerId = DAMAGE_TEST_PLAYER;
        g_avTestModules.playerAgents[DAMAGE_TEST_PLAYER] = DAMAGE_TEST_LOCAL_AGENT;
        g_avTestModules.itemTypes = {{DAMAGE_TEST_SWORD, 36}, {DAMAGE_TEST_SHIELD, 24}};
    }
    void TearDown() override {
        // The hooks come off before the base class tears the scene down, so nothing logged or
        // called during that teardown is recorded.
        StandInSetRecorder(nullptr);
        LogRemoveHandler(RecordError);
        MdlPreloadClear(); // the ghosts' files and models the preload cache keeps are not the agent view's
        AvTestScene::TearDown();
    }

    // A creature of allegiance with a health maximum of 480 points at half health.
    CChar* MakeHurt(uint32_t agent, uint32_t allegiance) {
        // The allegiance is in place before the character is made. Health is a fraction of the
        // maximum, so 0.5 of 480 is 240 points, and a change of 0.1 is 48 points. The frame
        // carries these values into the shown copy, and the clear after it drops the messages this
        // caused, so a test counts only its own.
        g_avTestModules.allegiance[agent] = allegiance;
        CChar* view = MakeChar(agent);
        AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 480);
        AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, 0.5f);
        Frame(0.016f);
        s_raw.clear();
        return view;
    }
    static std::vector<DamageTestMsg> Raw(unsigned id) {
        std::vector<DamageTestMsg> found;
        for (const DamageTestMsg& msg : s_raw)
            if (msg.id == id) found.push_back(msg);
        return found;
    }
    // Matches a part of any line recorded since the last clear. A test that expects the same error
    // twice must clear in between.
    static bool HasError(const char* text) {
        for (const std::string& line : s_errors)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static bool Called(const std::string& prefix) {
        for (const std::string& call : s_calls)
            if (call.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    // Reads the copy the view displays, not the record in m_data. The two can differ until a frame
    // has run the queued effects.
    static float ShownHealth(const CChar* view) { return view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value; }
    // The bits replace the whole status word, so passing 0 takes every status off, and a bit to be
    // kept must be passed again.
    static void SetStatus(uint32_t agent, uint32_t bits) {
        AvCharChangeStatus(agent, bits, false);
        Frame(0.016f);
    }

    static inline std::vector<DamageTestMsg> s_raw;
    static inline std::vector<std::string> s_calls;

private:
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        // The payload length is not in the header, so it is chosen by message id: 11 words for a
        // number, 1 for a resurrection, 2 for the other two. An id subscribed in SetUp with
        // another length needs its own case here, or the copy reads the wrong number of words.
        const unsigned words = hdr->msgId == AV_MSG_NUMBER ? 11 : hdr->msgId == DAMAGE_TEST_MSG_RESURRECTED ? 1 : 2;
        DamageTestMsg record = {hdr->msgId, std::vector<uint32_t>(words)};
        std::memcpy(record.words.data(), (const void*)msg, words * sizeof(uint32_t));
        s_raw.push_back(record);
        return 0;
    }
};

// ---- Numbers

struct NumberCase {
    const char* name;
    uint32_t allegiance;
    bool statChange; // through a stat change (else a damage)
    // A fraction of the health maximum, negative for a loss.
    float amount;
    // A kind other than 0 is the skill that caused the change.
    uint32_t source, kind;
    bool shown;
    uint32_t colour;
    // The amount times the maximum of 480: -0.25 gives -120.
    int32_t points;
    bool taken; // 0x1000000B {-points, kind}
    // The shown fraction afterwards, starting from the 0.5 of MakeHurt: 0.5 - 0.125 = 0.375.
    float health;
};
// The rows vary allegiance, source and the call used. The taken message is expected for allegiance
// 2 when the source is the local agent; the last row has the same allegiance and amount as the
// neutral one, but source 4, and loses both number and message.
const NumberCase s_numbers[] = {
    {"heal of 0.1 on 480", 1, true, 0.1f, DAMAGE_TEST_LOCAL_AGENT, 0, true, 0xFF00FFFF, 48, false, 0.6f},
    {"damage to a hostile", 3, false, -0.25f, DAMAGE_TEST_LOCAL_AGENT, 0, true, 0xFFFFFF00, -120, false, 0.25f},
    {"damage to a neutral", 2, false, -0.25f, DAMAGE_TEST_LOCAL_AGENT, 0, true, 0xFFFF8080, -120, true, 0.25f},
    {"hurting stat change", 3, true, -0.125f, DAMAGE_TEST_LOCAL_AGENT, 0, true, 0xFFFFFF00, -60, false, 0.375f},
    {"a skill's damage", 2, false, -0.5f, DAMAGE_TEST_LOCAL_AGENT, 1, true, 0xFFFF8080, -240, true, 0.0f},
    // Between strangers no number shows; the health still follows.
    {"another's damage", 2, false, -0.25f, 4, 0, false, 0, 0, false, 0.25f},
};

TEST_F(AvCharDamageTest, NumbersByViewerAndAllegiance) {
    uint32_t agent = 20;
    for (const NumberCase& c : s_numbers) {
        SCOPED_TRACE(c.name);
        // A new agent for each row, 21 to 26, so health and allegiance from one row cannot reach
        // the next.
        CChar* view = MakeHurt(++agent, c.allegiance);
        if (c.statChange)
            AvCharChangeStat(agent, c.source, AV_CHAR_STAT_HEALTH, c.amount, c.kind, 0);
        else
            AvCharDamage(agent, c.source, c.amount, c.kind, 0);
        Frame(0.016f);
        EXPECT_NEAR(ShownHealth(view), c.health, 1e-5f);
        const std::vector<DamageTestMsg> numbers = Raw(AV_MSG_NUMBER);
        // An assertion rather than an expectation, because numbers[0] is read next.
        ASSERT_EQ(numbers.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            const std::vector<uint32_t>& w = numbers[0].words; // agent, then the ten fields
            EXPECT_EQ(w[0], agent);
            EXPECT_EQ(w[8], c.colour);
            EXPECT_EQ((int32_t)w[9], c.points);
            if (c.kind) {
                EXPECT_EQ(w[4], 7u);     // a skill's text
                EXPECT_EQ(w[6], c.kind); // the skill
            }
        }
        const std::vector<DamageTestMsg> taken = Raw(DAMAGE_TEST_MSG_TAKEN);
        ASSERT_EQ(taken.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            // The loss is sent as a positive count: the neutral row's -120 arrives as {120, 0},
            // the skill's -240 as {240, 1}.
            EXPECT_EQ(taken[0].words, (std::vector<uint32_t>{(uint32_t)-c.points, c.kind}));
        }
    }
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(AvCharDamageTest, AFullyTransparentCharacterReportsItsHurtUnseen) {
    CChar* view = MakeHurt(5, 2);
    AvCharSetFade(5, 0, 0);
    Frame(0.016f); // the opacity follows its target
    // Without this the damage might meet a character still visible, and the test would check the
    // ordinary number path. The damage is that of the neutral row, and the unseen message carries
    // the same colour.
    ASSERT_EQ(view->m_opacity, 0);
    AvCharDamage(5, DAMAGE_TEST_LOCAL_AGENT, -0.25f, 0, 0);
    Frame(0.016f);
    EXPECT_TRUE(Raw(AV_MSG_NUMBER).empty());
    const std::vector<DamageTestMsg> unseen = Raw(DAMAGE_TEST_MSG_UNSEEN);
    ASSERT_EQ(unseen.size(), 1u);
    EXPECT_EQ(unseen[0].words, (std::vector<uint32_t>{0xFFFF8080, 1}));
}

// A positive damage from the server is a broken message: logged, and neither the record nor the view takes
// it; the same effect queued past the API shows no number, health or flash either.
TEST_F(AvCharDamageTest, APositiveDamageIsLoggedAndShowsNothing) {
    CChar* view = MakeHurt(5, 2);
    AvCharDamage(5, DAMAGE_TEST_LOCAL_AGENT, 0.25f, 0, 0);
    // Checked before any frame: the call itself refuses the damage, so nothing waits in the queue.
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_FLOAT_EQ(view->m_data->stats[AV_CHAR_STAT_HEALTH].value, 0.5f);
    EXPECT_TRUE(HasError("not a loss"));
    // Emptied so that the next HasError proves the view's own check logs too, not just the call's.
    s_errors.clear();
    // Effect payloads are 32-bit words, so the amounts travel as the bit patterns of floats.
    const uint32_t payload[5] = {DAMAGE_TEST_LOCAL_AGENT, AvFloatBits(0.25f), AvFloatBits(0.25f), 0, 0};
    view->QueueEffectWith(AV_EFFECT_DAMAGE, payload, 5);
    Frame(0.016f);
    EXPECT_TRUE(HasError("not a loss"));
    EXPECT_TRUE(Raw(AV_MSG_NUMBER).empty());
    EXPECT_FLOAT_EQ(ShownHealth(view), 0.5f);
    EXPECT_FALSE(view->m_viewFlags & 0x2000);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_ALERT);
    // With flag 2 (the health stays) a positive amount is no fault.
    s_errors.clear();
    AvCharDamage(5, DAMAGE_TEST_LOCAL_AGENT, 0.25f, 0, 2);
    Frame(0.016f);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(AvCharDamageTest, DamageFlashesForAMomentUnlessSelectionIsOff) {
    CChar* view = MakeHurt(5, 3);
    AvCharDamage(5, 4, -0.1f, 0, 0);
    Frame(0.016f);
    // This is a view flag; the status bit 0x2000 in the status rows is a different word. The flash
    // shows as flag, render mode 8 and a trigger that ends it, and all of it must be undone
    // together.
    EXPECT_TRUE(view->m_viewFlags & 0x2000);
    EXPECT_EQ(MdlInstanceFromHandle(view->m_model, "model")->m_renderModes[0], 8);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_ALERT);
    ASSERT_NE(view->FindTrigger(AV_TRIGGER_HIT_FLASH_END), nullptr);
    // Long enough for the flash trigger to fire, which clears the flag and puts render mode 0
    // back.
    Frame(0.2f);
    EXPECT_FALSE(view->m_viewFlags & 0x2000);
    EXPECT_EQ(MdlInstanceFromHandle(view->m_model, "model")->m_renderModes[0], 0);
    AvSelectionDisable();
    AvCharDamage(5, 4, -0.1f, 0, 0);
    Frame(0.016f);
    EXPECT_FALSE(view->m_viewFlags & 0x2000);
    // The switch does not belong to the view, so it is turned on again before the test ends. The
    // checks above are expectations, which do not leave the test early, so this line is reached
    // even when one fails.
    AvSelectionEnable();
}

// ---- Knock-down

struct KnockCase {
    const char* name;
    float seconds;
    float fall, stand; // the lengths played: 0.4 and 0.6 s, squeezed when the knock-down is shorter
};
// Falling and getting up need 0.4 + 0.6 = 1 s. With 2 s both play at full length and the character
// lies still in between; with 0.5 s both are halved, to 0.2 and 0.3 s, and fill the time exactly.
const KnockCase s_knocks[] = {
    {"long enough", 2.0f, 0.4f, 0.6f},
    {"half the time", 0.5f, 0.2f, 0.3f},
};

TEST_F(AvCharDamageTest, KnockDownLengthsScaleIntoItsTime) {
    // A model whose only sequences are the fall (56) and the getting up (58).
    MdlDesc desc;
    // The end times 40000 and 60000 are the 0.4 and 0.6 s of the table, so 100000 units make a
    // second. Changing them means changing the expected lengths too.
    desc.sequenceRecords.push_back({MdlCharAnimId(805433333, MDL_CHAR_KIND_U), 0, 40000});
    desc.sequenceRecords.push_back({MdlCharAnimId(869732651, MDL_CHAR_KIND_U), 0, 60000});
    const std::vector<uint8_t> file = MdlWriteFile(desc);
    HFile out = FileOpenId(nullptr, DAMAGE_TEST_KNOCK_FILE, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
    FileWrite(out, file.data(), (unsigned)file.size());
    // Closed before the class names the file and a character loads it.
    HandleClose(out);
    SetClass(DAMAGE_TEST_KNOCK_CLASS, DAMAGE_TEST_KNOCK_FILE, 0, 3);
    uint32_t agent = 30;
    for (const KnockCase& c : s_knocks) {
        SCOPED_TRACE(c.name);
        CChar* view = MakeChar(++agent, 0, 0, DAMAGE_TEST_KNOCK_CLASS);
        ASSERT_TRUE(view->m_model);
        view->KnockDown(c.seconds);
        EXPECT_EQ(view->m_animation, 56u);
        // The scale is a speed: 0.4 / 0.2 = 2 for the short knock-down, 1 for the long one.
        EXPECT_NEAR(view->m_animScale, 0.4f / c.fall, 1e-4f);
        const CTrigger* stand = view->FindTrigger(AV_TRIGGER_STANCE_END);
        ASSERT_NE(stand, nullptr);
        // Getting up starts just early enough to end with the knock-down: after 2.0 - 0.6 = 1.4 s,
        // or 0.5 - 0.3 = 0.2 s. No frame runs between the call and this check, so the clock is
        // still the one the trigger was set by.
        EXPECT_NEAR(stand->m_fireTime - AvTriggerGetClock(), c.seconds - c.stand, 1e-3);
        float value;
        // The trigger's data carries the length of the getting up as float bits in its low 32
        // bits; converting the integer by value would give a meaningless number.
        const uint32_t bits = (uint32_t)stand->m_data;
        std::memcpy(&value, &bits, sizeof value);
        EXPECT_NEAR(value, c.stand, 1e-5f);
    }
    // A time that is not a number (queued by hand, past the API's check) is refused.
    CChar* plain = MakeChar(40);
    // Kept to show that the refusal leaves the playing animation alone as well as setting no
    // trigger.
    const unsigned animation = plain->m_animation;
    plain->KnockDown(NAN);
    EXPECT_TRUE(HasError("CChar::KnockDown"));
    EXPECT_EQ(plain->m_animation, animation);
    EXPECT_EQ(plain->FindTrigger(AV_TRIGGER_STANCE_END), nullptr);
}

// ---- Status

struct StatusCase {
    const char* name;
    uint32_t bit;
    unsigned onSet, onClear; // animations; CHAR_ANIMATIONS: none checked
};
const StatusCase s_statuses[] = {
    {"0x1000", 0x1000, 14, 16},
    {"0x2000", 0x2000, 10, 11},
    {"0x4000", 0x4000, 8, 9},
};

TEST_F(AvCharDamageTest, StatusRowsPlayTheirAnimations) {
    CChar* view = MakeChar(5);
    // Status 0x4 draws the model in render mode 3.
    const MdlInstance* instance = MdlInstanceFromHandle(view->m_model, "model");
    view->ApplyStatus(0x4);
    EXPECT_EQ(instance->m_renderModes[0], 3);
    view->ApplyStatus(0);
    EXPECT_EQ(instance->m_renderModes[0], 0);
    for (const StatusCase& c : s_statuses) {
        SCOPED_TRACE(c.name);
        view->ApplyStatus(c.bit);
        EXPECT_EQ(view->m_animation, c.onSet);
        EXPECT_EQ(view->m_dataVisible.status, c.bit);
        // Back to no status, which plays the clearing animation and also gives the next row a
        // clean start.
        view->ApplyStatus(0);
        EXPECT_EQ(view->m_animation, c.onClear);
    }
    // The object of status 0x200 comes and goes with the bit.
    auto objects = [&] {
        unsigned count = 0;
        // The comparison adds 1 for a match and 0 otherwise, so a second object attached by
        // mistake would show as 2.
        for (const IAgentView::LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
            count += o->type == AV_LINK_STATUS_200;
        return count;
    };
    view->ApplyStatus(0x200);
    EXPECT_EQ(objects(), 1u);
    view->ApplyStatus(0);
    EXPECT_EQ(objects(), 0u);
}

TEST_F(AvCharDamageTest, TheInterfaceHearsOnlyOfItsStatusBits) {
    MakeChar(5);
    // Drops what making the character sent, so the count below covers the three changes alone.
    ClearMessages();
    SetStatus(5, 0x80000002);
    SetStatus(5, 0x80000002 | 0x2000); // outside 0x80008892
    SetStatus(5, 0x2000 | 0x4);
    const std::vector<AvTestUiMsg> status = Messages(AV_MSG_CHAR_STATUS);
    // Three changes, two messages. The words are agent, the status within the mask 0x80008892, and
    // which of those bits changed. Adding 0x2000 changes nothing within the mask and stays silent;
    // the third change drops 0x80000002, and its new bits 0x2000 and 0x4 are both outside, so the
    // status reads 0.
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].words, (std::vector<uint32_t>{5, 0x80000002, 0x80000002}));
    EXPECT_EQ(status[1].words, (std::vector<uint32_t>{5, 0, 0x80000002}));
}

// ---- Death and resurrection

TEST_F(AvCharDamageTest, TheDeadHoldNothingAndTakeTheReportedItemsBack) {
    // Set before MakeChar, so that the view gets the composite whose slots are checked below. The
    // equipment entries, keyed by agent and slot, are the reported items that resurrection puts
    // back.
    g_avTestModules.composites = true;
    g_avTestModules.equipment[{5, 0}] = DAMAGE_TEST_SWORD;
    g_avTestModules.equipment[{5, 1}] = DAMAGE_TEST_SHIELD;
    CChar* view = MakeChar(5);
    ASSERT_TRUE(view->m_composite);
    view->Equip(0, DAMAGE_TEST_SWORD);
    view->Equip(1, DAMAGE_TEST_SHIELD);
    // Returns a copy looked up at each call, so a check after a frame must call it again.
    auto slots = [&] { return g_avTestModules.slots[view->m_composite]; };
    ASSERT_EQ(slots()[0], DAMAGE_TEST_SWORD);

    AvCharAddDrop(60, 5);
    AvCharAddDrop(61, 6); // another's
    SetStatus(5, CHAR_STATUS_DEAD);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_DEAD);
    EXPECT_EQ(view->m_mainItem, 0u);
    EXPECT_EQ(view->m_offItem, 0u);
    EXPECT_EQ(slots()[0], 0u);
    EXPECT_EQ(slots()[1], 0u);
    EXPECT_EQ(ShownHealth(view), 0.0f);
    EXPECT_EQ(AvCharDropCount(), 1u); // the dead one's pair went with its reveal

    // Damage to the dead changes no shown health.
    AvCharDamage(5, DAMAGE_TEST_LOCAL_AGENT, -0.25f, 0, 0);
    Frame(0.016f);
    EXPECT_EQ(ShownHealth(view), 0.0f);

    SetStatus(5, 0);
    EXPECT_FALSE(view->m_viewFlags & (AV_CHAR_DEAD | AV_CHAR_DEATH_PENDING));
    // Death emptied both hands and both slots, so these values can only come from the reported
    // equipment.
    EXPECT_EQ(view->m_mainItem, DAMAGE_TEST_SWORD);
    EXPECT_EQ(view->m_offItem, DAMAGE_TEST_SHIELD);
    EXPECT_EQ(slots()[0], DAMAGE_TEST_SWORD);
    EXPECT_EQ(slots()[1], DAMAGE_TEST_SHIELD);
    // No health was given back while dead, unlike in the next test, so the resurrection has
    // nothing to complain about.
    EXPECT_FALSE(HasError("Health non-zero on resurrect"));
}

TEST_F(AvCharDamageTest, ResurrectionWithHealthLeftIsLoggedAndGoesOn) {
    // The off hand is reported with an item that has no type, so taking it back fails and the hand
    // stays empty.
    g_avTestModules.equipment[{5, 1}] = DAMAGE_TEST_UNKNOWN;
    CChar* view = MakeChar(5);
    AvSetFocusAgent(5);
    SetStatus(5, CHAR_STATUS_DEAD);
    ASSERT_TRUE(view->m_viewFlags & AV_CHAR_DEAD);
    // Health given while the character is still dead makes the mismatch that the resurrection
    // logs.
    AvCharSetStatValue(5, AV_CHAR_STAT_HEALTH, 0.5f);
    s_raw.clear();
    SetStatus(5, 0);
    EXPECT_TRUE(HasError("Health non-zero on resurrect"));
    EXPECT_TRUE(HasError("(AgentId=5) equipped unreported item #103"));
    EXPECT_EQ(view->m_offItem, 0u);
    // Neither error stops the resurrection: the dead flag is cleared and the message goes out
    // once, naming the agent.
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_DEAD);
    EXPECT_FALSE(view->m_flags & AV_FLAG_GROUND_ALIGNED);
    ASSERT_EQ(Raw(DAMAGE_TEST_MSG_RESURRECTED).size(), 1u);
    EXPECT_EQ(Raw(DAMAGE_TEST_MSG_RESURRECTED)[0].words[0], 5u);
}

} // namespace
