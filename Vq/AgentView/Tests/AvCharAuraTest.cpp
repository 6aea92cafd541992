// AvCharAuraTest.cpp: auras switched by the effect queue (effect 0, {aura, on}): an aura turned on and off in
// the same frame is attached and then detached, at once when its model has no live particles, else fading
// until trigger 21 removes it when the particles have died out.
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvCharLink.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include <gtest/gtest.h>

using IAgentView::CChar;
using IAgentView::CTrigger;
using IAgentView::LinkObject;

namespace {

constexpr uint32_t AURA_TEST_AURA = 9;
constexpr float AURA_TEST_FRAME = 0.016f;

// The aura table with row AURA_TEST_AURA pointing at the fixture character's model (any small model will
// do), for the test's life; the placeholder rows (no files) again at the end.
class AvAuraTestTable {
public:
    AvAuraTestTable() { Load(true); }
    ~AvAuraTestTable() { Load(false); }

private:
    static void Load(bool fixture) {
        const ConstTableList list = ConstSkillTables();
        for (unsigned i = 0; i < list.count; ++i) {
            const ConstTable& table = list.tables[i];
            if (table.chunkId != CONST_CHUNK_SKILL + 2) continue; // auras: {auraId, fileId, lastWord}
            TArray<uint8_t> bytes;
            ConstWriter writer(&bytes);
            if (fixture) {
                for (uint32_t aura = 0; aura < CONST_AURAS; ++aura) {
                    writer.U32(aura);
                    writer.U32(aura == AURA_TEST_AURA ? AV_TEST_MODEL_FILE : 0);
                    writer.U32(0);
                }
            } else {
                table.writePlaceholder(writer);
            }
            ConstReader reader(bytes.Ptr(), bytes.Count());
            ASSERT_TRUE(table.read(reader));
            table.commit();
            return;
        }
        FAIL() << "no aura table";
    }
};

float s_auraParticleSeconds = 0;
float AuraTestParticles(HModel, bool) {
    return s_auraParticleSeconds;
}

class AvCharAuraTest : public AvTestScene {
protected:
    void TearDown() override {
        AvSetStopEmittersForTest(nullptr);
        s_auraParticleSeconds = 0;
        AvTestScene::TearDown();
    }
    static void QueueAura(CChar* view, uint32_t aura, bool on) {
        AvEffectHead* head = AvEffectGetHead(view->QueueEffect(0));
        head->payload[0] = aura;
        head->payload[1] = on;
    }
    struct AuraLinks {
        unsigned live = 0, fading = 0;
    };
    static AuraLinks Links(const CChar* view) {
        AuraLinks links;
        for (LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o)) {
            if (o->type != AV_LINK_AURA || o->key != AURA_TEST_AURA) continue;
            EXPECT_NE(o->models[0], nullptr) << "an attached aura shows its model";
            ++(o->fading ? links.fading : links.live);
        }
        return links;
    }
};

TEST_F(AvCharAuraTest, OnAndOffInOneFrameAttachesThenFadesWithTheParticleTime) {
    AvAuraTestTable table;
    AvSetStopEmittersForTest(AuraTestParticles);
    struct AuraCase {
        const char* name;
        bool off;               // the off follows the on in the same frame
        float particleSeconds;  // what the model's emitters still have to live when stopped
        unsigned live, fading;  // aura links after the frame
    };
    const AuraCase cases[] = {
        {"on only", false, 0, 1, 0},
        {"on and off, no live particles", true, 0, 0, 0},
        {"on and off, particles for 1.5 s", true, 1.5f, 0, 1},
    };
    uint32_t agent = 5;
    for (const AuraCase& c : cases) {
        SCOPED_TRACE(c.name);
        CChar* view = MakeChar(agent++);
        Frame(AURA_TEST_FRAME);
        s_auraParticleSeconds = c.particleSeconds;
        QueueAura(view, AURA_TEST_AURA, true);
        if (c.off) QueueAura(view, AURA_TEST_AURA, false);
        Frame(AURA_TEST_FRAME);
        EXPECT_TRUE(view->m_effectQueue.Empty());
        const AuraLinks links = Links(view);
        EXPECT_EQ(links.live, c.live);
        EXPECT_EQ(links.fading, c.fading);
        const CTrigger* fadeEnd = view->FindTrigger(AV_TRIGGER_FADE_END, true);
        if (!c.fading) {
            EXPECT_EQ(fadeEnd, nullptr);
            continue;
        }
        // Trigger 21 removes the fading aura once the particles are gone, not before.
        ASSERT_NE(fadeEnd, nullptr);
        EXPECT_NEAR(fadeEnd->m_fireTime - AvTriggerGetClock(), c.particleSeconds, AURA_TEST_FRAME);
        Frame(c.particleSeconds - 0.1f);
        EXPECT_EQ(Links(view).fading, 1u) << "still fading";
        Frame(0.2f);
        EXPECT_EQ(Links(view).fading, 0u) << "removed by trigger 21";
        EXPECT_EQ(Links(view).live, 0u);
    }
}

TEST_F(AvCharAuraTest, AnAuraWithoutAFileOrOutOfTheTableAttachesNothing) {
    AvAuraTestTable table;
    CChar* view = MakeChar(5);
    Frame(AURA_TEST_FRAME);
    QueueAura(view, AURA_TEST_AURA + 1, true); // its row has no file
    QueueAura(view, CONST_AURAS, true);        // beyond the table
    QueueAura(view, CONST_AURAS, false);
    Frame(AURA_TEST_FRAME);
    EXPECT_TRUE(view->m_effectQueue.Empty());
    for (LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
        EXPECT_NE(o->type, (uint32_t)AV_LINK_AURA);
}

} // namespace
