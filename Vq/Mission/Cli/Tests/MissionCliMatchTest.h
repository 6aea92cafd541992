// MissionCliMatchTest.h: what the tests of the match state share: the mission module's test context with the
// match's UI messages kept, the millisecond clock put just before its 32-bit wrap and moved by hand, the
// current map made a game map, and the wire bytes of the match messages.
#pragma once

#include "Base/Rtl/Time.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <string>

inline const bool g_missionMatchTestUi = MissionTestUiRegister({
    {UI_MSG_FEAT_LIST, 2},
    {UI_MSG_PROGRESS_BAR_ADDED, 1},
    {UI_MSG_PROGRESS_BAR_REMOVED, 1},
    {UI_MSG_PROGRESS_BAR_CHANGED, 1},
    {UI_MSG_SCORE_ENTRY_SET, 1}, // the index; the entry's record is read during the broadcast
    {UI_MSG_SCORE_ENTRY_REMOVED, 1},
    {UI_MSG_OBSERVE_LIST, 0},
});

inline uint32_t MissionMatchTestBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

class MissionMatchTest : public MissionCliTestContext {
protected:
    // The millisecond clock the module reads (the context's) moves on to msBeforeWrap before the wrap (it
    // starts about 30 s before it) / by ms.
    static void ClockTo(uint32_t msBeforeWrap) {
        const uint32_t step = 0u - msBeforeWrap - TimeGetMs();
        ASSERT_LT(step, 30000u);
        TimeAdvance(step);
    }
    static void Tick(uint32_t ms) { TimeAdvance(ms); }

    void EnterGame() { m_context->map = MISSION_MAP_GAME; }

    unsigned Errors(const char* part) const { return MissionTestErrorCount(part); }
    static size_t UiCount(unsigned id) { return Messages(id).size(); }

    // ---- Wire bytes of the match messages
    static std::string Party(uint32_t party, uint32_t token, uint32_t flags = 0, uint32_t color = 1,
                             uint32_t status = 0, const std::u16string& name = u"Party") {
        return MsgTestWire(MISSION_SRV_TEAM_PARTY)
            .U16(party)
            .U32(token)
            .U8(flags)
            .U8(color)
            .U8(status)
            .Text(name);
    }
    static std::string Account(uint32_t party, uint32_t number1, uint32_t number2,
                               const std::u16string& name) {
        return MsgTestWire(MISSION_SRV_TEAM_ACCOUNT).U16(party).U32(number1).U32(number2).Text(name);
    }
    // The cape's values are 1, 2, 3, 4, 5, 600, 7.
    static std::string Guild(uint32_t party, uint32_t number1, uint32_t number2, const std::u16string& name,
                             const std::u16string& tag) {
        return MsgTestWire(MISSION_SRV_TEAM_GUILD)
            .U16(party)
            .U8(1)
            .U8(2)
            .U8(3)
            .U8(4)
            .U8(5)
            .U16(600)
            .U8(7)
            .U32(number1)
            .U32(number2)
            .Text(name)
            .Text(tag);
    }
    static std::string Score(uint32_t index, uint32_t flags, uint32_t limit,
                             const std::u16string& text1 = u"t1", const std::u16string& text2 = u"") {
        return MsgTestWire(MISSION_SRV_SCORE_SET)
            .U8(index)
            .U8(flags)
            .U32(limit)
            .Text(text1)
            .U32(11)
            .Text(text2)
            .U32(22)
            .U8(3)
            .U8(4);
    }
    static std::string ScoreIndex(uint16_t id, uint32_t index, uint32_t value) {
        MsgTestWire wire(id);
        wire.U8(index);
        if (id != MISSION_SRV_SCORE_REMOVE) wire.U32(value);
        return wire;
    }
};
