// AvTestView.h: what the agent view's tests share: a view that draws its model's graphics models and notes
// what the manager asks of it, and a fixture with the agent engine loaded over the map fake, the manager
// started, a current device on the recording back end, model files in a scratch archive, and a frame that
// records the UI messages the views broadcast (inside an event context driven by hand, as the toolkit
// needs one).
#pragma once

#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/Tests/AvTestContext.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// What the test views were asked, in order: "update 3", "flush 3", "render 3".
inline std::vector<std::string> g_avTestCalls;

class CAvTestView : public IAgentView::CAgent {
public:
    CAvTestView(uint32_t agent, uint32_t type) : CAgent(agent, type) {}

    void Update(float elapsed) override {
        Note("update");
        CAgent::Update(elapsed);
    }
    void Flush() override { Note("flush"); }
    unsigned Render(bool notVisible, float elapsed, TArray<HGrModel>* models) override {
        Note("render");
        m_notVisible = notVisible;
        if (!m_model) return 0;
        const unsigned before = models->Count();
        ModelAnimate(m_model, elapsed, models, 0);
        return models->Count() != before;
    }
    void GetNameTag(AvNameTag* first, AvNameTag* second) override {
        *first = m_tag;
        if (second) *second = m_secondTag;
    }

    AvNameTag m_tag = {};       // no text: no name tag
    AvNameTag m_secondTag = {}; // asked for only while targeted
    bool m_notVisible = false;  // what the last render was told

private:
    void Note(const char* what) {
        g_avTestCalls.push_back(std::string(what) + " " + std::to_string(m_agentId));
    }
};

// A UI message a view broadcast, with the record it carried (texts copied, their pointers cleared).
struct AvTestMsg {
    unsigned id;
    uint32_t agent;
    AvNameTagMsg tag;
    AvNumberMsg number;
    AvTextMsg text;
    std::u16string tagText, secondText;
};
inline std::vector<AvTestMsg> g_avTestMsgs;

inline const unsigned AV_TEST_MSG_IDS[] = {AV_MSG_TEXT,          AV_MSG_NUMBER,
                                           AV_MSG_EFFECT_TEXT,   AV_MSG_NAME_TAG_SHOW,
                                           AV_MSG_NAME_TAG_HIDE, AV_MSG_NAME_TAG_CHANGE};

inline int32_t AvTestRecordProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    AvTestMsg record = {};
    record.id = hdr->msgId;
    switch (hdr->msgId) {
    case AV_MSG_NAME_TAG_SHOW:
    case AV_MSG_NAME_TAG_CHANGE:
        record.tag = *(const AvNameTagMsg*)msg;
        if (record.tag.text) record.tagText = record.tag.text;
        if (record.tag.secondText) record.secondText = record.tag.secondText;
        record.tag.text = record.tag.secondText = nullptr;
        record.agent = record.tag.agent;
        break;
    case AV_MSG_NAME_TAG_HIDE:
        record.agent = *(const uint32_t*)msg;
        break;
    case AV_MSG_NUMBER:
    case AV_MSG_EFFECT_TEXT:
        record.number = *(const AvNumberMsg*)msg;
        record.agent = record.number.agent;
        break;
    case AV_MSG_TEXT:
        record.text = *(const AvTextMsg*)msg;
        record.tagText = record.text.text;
        record.text.text = nullptr;
        record.agent = record.text.agent;
        break;
    default:
        return 0; // the toolkit's own messages
    }
    g_avTestMsgs.push_back(record);
    return 0;
}

inline void AvTestNoNotify(const AgentNotification*) {}
inline void AvTestFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void**, float*, uint32_t*) {
    *func = AvTestNoNotify;
}

class AvViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GrPerfReset();
        char folder[] = "/tmp/AvViewTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string archive = m_folder + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(archive.begin(), archive.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        ASSERT_NO_FATAL_FAILURE(
            m_context.Open(AvTestRecordProc, {std::begin(AV_TEST_MSG_IDS), std::end(AV_TEST_MSG_IDS)}));
        AgTestLoadWorld(AvTestFactory);
        MapGetRect(&m_world);
        MapVisSetAllVisible();
        AvManagerStartup();
        AvManagerSetCamera({0, 0, -500}, {0, 100, 0});
        g_avTestCalls.clear();
        g_avTestMsgs.clear();
    }
    void TearDown() override {
        AvManagerShutdown();
        for (HModel model : m_models) HandleClose(model);
        AgentClearAll(1);
        MapUnload();
        ModelShutdown();
        m_context.Close();
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // The agent in both worlds (a gadget of the engine), standing at (x, y) with facing.
    static void AddAgent(uint32_t agent, float x, float y, MathVec2 facing = {1, 0}) {
        AgAgentInit init = AgTestAgentInit(agent, x, y);
        init.agentDef = VQ_AGENTDEF_GADGET;
        init.facing = facing;
        init.moveSpeed = 1;
        AgTestAgentCreate(init);
    }
    static AgAgent* Shown(uint32_t agent) { return AgWorldAgent(AgContextGet(), WORLD_ASYNC, agent); }
    // A view of type for a new agent at (x, y), entered in the manager.
    static CAvTestView* AddView(uint32_t agent, float x, float y, uint32_t type = AV_VIEW_GADGET) {
        AddAgent(agent, x, y);
        CAvTestView* view = new CAvTestView(agent, type);
        AvManagerAdd(view);
        return view;
    }

    // A model whose bounding cylinders are (value, extent) (10, 30), (radius, height) and (5, 6), with the
    // skeleton class flags; the fixture closes it.
    HModel Model(float radius, float height, uint32_t skeletonFlags = 0) {
        MdlDesc desc;
        desc.cylinders = {{0, 10, 30, 0}, {1, radius, height, 0}, {2, 5, 7, 1}};
        desc.skeletonChunk = MdlWriteSkeleton(desc);
        memcpy(desc.skeletonChunk.data() + 28, &skeletonFlags, 4);
        const uint32_t fileId = 0x700 + (uint32_t)m_models.size();
        const std::vector<uint8_t> bytes = MdlWriteFile(desc);
        HFile file = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        const MathVec3 origin = {0, 0, 0};
        m_models.push_back(ModelCreate(path, &origin, 0, nullptr));
        return m_models.back();
    }
    static const MdlInstance* Instance(HModel model) { return MdlInstanceFromHandle(model, "model"); }

    // The messages broadcast since the last look.
    static std::vector<AvTestMsg> TakeMsgs() {
        std::vector<AvTestMsg> msgs;
        msgs.swap(g_avTestMsgs);
        return msgs;
    }

    CAvTestContext m_context;
    std::string m_folder;
    HArchive m_archive = nullptr;
    MathRect m_world = {};
    std::vector<HModel> m_models;
};
