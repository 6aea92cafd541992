// AvTestScene.h: the agent view started on a map as the client runs it, for tests: an interactive event
// context with the frame toolkit on a current device of the recording back end, a frame that keeps the agent
// view's UI messages, the agent engine loaded over the map fake, a scratch archive holding the fixture
// character model with its texture and the health bar's (as the content-pack program stores them), the
// scripted game modules (AvTestModules.h) and AvStartup; all of it undone at the end, where nothing the agent
// view made may be left alive.
#pragma once

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/AgentView/Tests/AvTestModules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The fixture's character class: the fixture character model, level 5.
constexpr uint32_t AV_TEST_MODEL_FILE = 700001;
constexpr uint32_t AV_TEST_CLASS = CHAR_CLASS_MONSTER_BASE + 1;
constexpr uint32_t AV_TEST_CLASS_LEVEL = 5;

// A UI message the scene's frame received: its id and the words of its record.
struct AvTestUiMsg {
    unsigned id;
    std::vector<uint32_t> words;
};

// The Error lines logged while a fixture has RecordError installed (LogAddHandler), for the character tests.
class AvErrorLines {
protected:
    static unsigned RecordError(unsigned severity, const wchar* text) {
        if (severity == LOG_ERROR) {
            std::string narrow;
            for (const wchar* c = text; *c; ++c) narrow += (char)*c;
            s_errors.push_back(narrow);
        }
        return 0;
    }
    static inline std::vector<std::string> s_errors;
};

class AvTestScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("AvTestScene"));
        ArchiveSetDefault(m_archive.Archive());
        ModelSetKeepUnusedFiles(0);
        ASSERT_NO_FATAL_FAILURE(m_context.Open(
            Listener, {AV_MSG_CHAR_CREATED, AV_MSG_CHAR_REMOVED, AV_MSG_CHAR_STATUS, AV_MSG_CHAR_COMBO,
                       AV_MSG_CHAR_LEVEL, AV_MSG_CHAR_PROFESSIONS, AV_MSG_FOCUS_AGENT, AV_MSG_SELECT,
                       AV_MSG_ITEM_PICKED_UP, AV_MSG_MARKER}));
        AvTestModulesInstall();
        AgTestLoadWorld(Factory);
        MapVisSetAllVisible();
        std::string error;
        ASSERT_TRUE(PackCharacter(AV_TEST_MODEL_FILE, &error)) << error; // with the bar's textures
        SetClass(AV_TEST_CLASS, AV_TEST_MODEL_FILE, 0, AV_TEST_CLASS_LEVEL);
        m_handlesBefore = HandleGetLiveCount();
        AvStartup();
        AvSetCamera({0, 0, -500}, {0, 100, 0}); // every view of the tests lies well within fading distance
        s_messages.clear();
    }
    void TearDown() override {
        AvShutdown();
        // Nothing the agent view made outlives it.
        EXPECT_EQ(HandleGetLiveCount(), m_handlesBefore);
        MapUnload();
        ModelShutdown();
        AvTestModulesRemove();
        m_context.Close();
        ArchiveSetDefault(nullptr);
        m_archive.Close();
    }

    // ---- The world
    // An agent standing at (x, y) in both worlds, as the agent messages make one.
    static void CreateAgent(uint32_t agent, float x, float y) {
        AgTestAgentCreate(AgTestAgentInit(agent, x, y));
    }
    // The agent walks toward (x, y) in the shown world for ms.
    static void Walk(uint32_t agent, float x, float y, uint32_t ms) {
        AgentMove(agent, {x, y, 0, 0}, AGENT_MAX_MOVE_SPEED, 0, 1);
        AgContextGet()->world[WORLD_ASYNC].timerQueue.Advance(ms);
    }
    static void SetClass(uint32_t classId, uint32_t modelFile, uint32_t flags, uint32_t level) {
        g_avTestModules.classData[classId] = {modelFile, 0, 0, 0, flags, 0, 0, level};
    }
    // A creature's agent and character view (an agent of the fixture's class at (x, y)).
    static IAgentView::CChar* MakeChar(uint32_t agent, float x = 0, float y = 0,
                                       uint32_t classId = AV_TEST_CLASS) {
        CreateAgent(agent, x, y);
        AvCharCreate(agent, classId);
        return AvManagerFindChar(agent);
    }

    // ---- A frame of the game view: the update, then the models to draw (closed again); how many the views
    // added.
    static unsigned Frame(float elapsed) {
        AvUpdate(elapsed);
        TArray<HGrModel> models;
        unsigned before = 0, added = 0;
        AvPrepareRender(elapsed, &models, &before, &added);
        for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        return added;
    }

    // ---- UI messages since the set-up (or the last clear)
    static std::vector<AvTestUiMsg> Messages(unsigned id) {
        std::vector<AvTestUiMsg> found;
        for (const AvTestUiMsg& msg : s_messages)
            if (msg.id == id) found.push_back(msg);
        return found;
    }
    static void ClearMessages() { s_messages.clear(); }

    unsigned m_handlesBefore = 0; // live handles before the agent view started

private:
    static void Factory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
        *func = [](const AgentNotification*) {};
        *object = nullptr;
    }
    // The words of each message's record.
    static unsigned RecordWords(unsigned id) {
        switch (id) {
        case AV_MSG_CHAR_CREATED:
        case AV_MSG_CHAR_REMOVED:
        case AV_MSG_FOCUS_AGENT:
        case AV_MSG_ITEM_PICKED_UP:
            return 1;
        case AV_MSG_CHAR_COMBO:
        case AV_MSG_CHAR_LEVEL:
            return 2;
        case AV_MSG_SELECT:
            return 6;
        case AV_MSG_MARKER:
            return 5;
        default:
            return 3;
        }
    }
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        AvTestUiMsg record = {hdr->msgId, std::vector<uint32_t>(RecordWords(hdr->msgId))};
        std::memcpy(record.words.data(), (const void*)msg, record.words.size() * sizeof(uint32_t));
        s_messages.push_back(record);
        return 0;
    }

    static inline std::vector<AvTestUiMsg> s_messages;

    CAvTestContext m_context;
    CExeScratchArchive m_archive;
};
