// ItCliTestContext.h: the item module as the client runs it, for tests: an interactive event context with the
// frame toolkit on a current device of the recording back end and a frame that keeps the item UI messages,
// its property context holding the item state (slot 16), the agent engine loaded over the map fake with the
// module's item factory, and the agent view started. Beside it: the stand-in calls, the Error lines, a digest
// of the item state, and helpers that make items through the receivers. All of it undone at the end.
#pragma once

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Tests/AgTestWorld.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/Model.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/ItemCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// ---- UI messages

// A UI message the module broadcast: its id and the words of its record.
struct ItCliTestMsg {
    unsigned id;
    std::vector<uint32_t> words;
    bool operator==(const ItCliTestMsg&) const = default;
};
inline void PrintTo(const ItCliTestMsg& msg, std::ostream* out) {
    char id[16];
    snprintf(id, sizeof(id), "0x%X", msg.id);
    *out << id << " {";
    for (size_t i = 0; i < msg.words.size(); ++i) *out << (i ? ", " : "") << msg.words[i];
    *out << "}";
}

// The item UI messages the context subscribes to, by id: how many 32-bit words their record holds (records
// are {uint32_t ...}). A test may change an entry before its set-up (ItCliTestUiSetWords).
inline std::map<unsigned, unsigned>& ItCliTestUiWords() {
    static std::map<unsigned, unsigned> s_words = {
        {0x100000E3, 3}, {0x100000E4, 2}, {0x100000E5, 3}, {0x100000E6, 2}, {0x100000E7, 3}, {0x100000E9, 2},
        {0x100000EA, 2}, {0x100000EB, 2}, {0x100000EC, 2}, {0x100000ED, 2}, {0x100000EE, 4}, {0x100000EF, 4},
        {0x100000F0, 3}, {0x100000F1, 4}, {0x100000F2, 3}, {0x100000F3, 1}, {0x100000F4, 2}, {0x100000F5, 1},
        {0x100000F7, 1}, {0x100000F8, 1}, {0x100000F9, 1}, {0x100000FA, 1}, {0x100000FB, 1}, {0x100000FD, 5},
        {0x100000FE, 0}, {0x100000FF, 0}, {0x10000100, 0}, {0x10000101, 1}, {0x10000103, 3}, {0x10000106, 1},
        {0x10000107, 1}, {0x10000108, 5}, {0x10000109, 2}, {0x1000010A, 0}, {0x1000010B, 0}, {0x1000010C, 1},
    };
    return s_words;
}
inline bool ItCliTestUiSetWords(std::initializer_list<std::pair<unsigned, unsigned>> entries) {
    for (const auto& [id, words] : entries) ItCliTestUiWords()[id] = words;
    return true;
}

// ---- Stand-ins and Error lines

// The calls the stand-ins of modules not built yet reported since the set-up: "name args".
inline std::vector<std::string> g_itCliTestStandIns;
inline void ItCliTestStandInRecorder(const char* receiver, const char* args) {
    // The item views' sounds are the agent view's concern (its own tests read them).
    if (std::string(receiver).rfind("AvSound", 0) == 0) return;
    g_itCliTestStandIns.push_back(std::string(receiver) + " " + args);
}

// The item view of an agent (the agent view's), null without one.
inline const IAgentView::CItem* ItCliTestItemView(uint32_t agent) {
    return static_cast<const IAgentView::CItem*>(AvManagerFindItem(agent));
}

// The Error lines logged since the set-up (or the last clear), in UTF-8 for ASCII texts.
inline std::vector<std::string> g_itCliTestErrors;
inline unsigned ItCliTestLogHandler(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    g_itCliTestErrors.push_back(line);
    return 0;
}
// How many Error lines hold part.
inline unsigned ItCliTestErrorCount(const char* part = "") {
    unsigned count = 0;
    for (const std::string& line : g_itCliTestErrors) count += line.find(part) != std::string::npos;
    return count;
}

// ---- The digest of the item state

// The inventories' part of the digest: appends their state's bytes. The inventories' tests set it after the
// context's set-up; the context empties it at the end.
inline std::function<void(std::string*)> g_itCliTestInvDigest;

// The item records with every field and owned text, the timers with their entries' count, due time and
// owner, and the inventories' part: two states of one digest hold the same data.
class ItCliTestDigest {
public:
    explicit ItCliTestDigest(const ItCliContext* c) {
        for (unsigned id = 0; id < c->items.Count(); ++id) {
            const ItCliItem* item = c->items[id];
            if (!item) continue;
            Bytes(&id, sizeof(id));
            Bytes(item, offsetof(ItCliItem, code)); // ids and the bags' addresses
            Bytes(item->code, item->code ? item->codeCount * 4 : 0);
            Bytes(&item->codeCount, sizeof(item->codeCount));
            Text(item->customizer);
            Bytes(&item->data, sizeof(item->data));
            Bytes(&item->kindKey, sizeof(item->kindKey));
            for (const wchar* text : {item->description, item->nameCode, item->fullName, item->singleName})
                Text(text);
            for (uint32_t value :
                 {item->internalFlags, item->price, (uint32_t)item->formula, (uint32_t)item->formulaByte,
                  (uint32_t)item->quantity, (uint32_t)item->equipSetMask, (uint32_t)item->profession,
                  (uint32_t)item->slot})
                Bytes(&value, sizeof(value));
        }
        for (const CItemTimer* t = c->timers.Head(); t; t = c->timers.Next(t)) {
            const uint32_t values[] = {t->m_itemId, t->m_ownerAgent, t->EntryCount(),
                                       t->IsLinked() ? t->GetTargetMs() : 0};
            Bytes(values, sizeof(values));
        }
        if (g_itCliTestInvDigest) g_itCliTestInvDigest(&m_bytes);
    }
    bool operator==(const ItCliTestDigest& other) const { return m_bytes == other.m_bytes; }

private:
    void Bytes(const void* data, size_t bytes) {
        m_bytes.append(std::to_string(bytes)).push_back(':');
        if (bytes) m_bytes.append((const char*)data, bytes);
    }
    void Text(const wchar* text) { Bytes(text, text ? StrBytes(text) : 0); }

    std::string m_bytes;
};

// The name code the test items get: the coded string of text id 4000 + itemId (one word below 0x7F00).
inline std::u16string ItCliTestNameCode(uint32_t itemId) {
    return std::u16string(1, (char16_t)(0x100 + 4000 + itemId));
}

// ---- The downloader, as the file table sees it: requests recorded ("[ids] flags"), an idle procedure held
// (the downloader busy) until the test runs it with ItCliTestDownloaderIdle.
inline std::vector<std::string> g_itCliTestDownloads;
inline void (*g_itCliTestIdleProc)() = nullptr;
inline unsigned g_itCliTestIdleRegistrations = 0;
inline void ItCliTestQueueFiles(uint32_t count, const uint32_t* ids, uint32_t flags) {
    std::string line = "[";
    for (uint32_t i = 0; i < count; ++i) line += (i ? " " : "") + std::to_string(ids[i]);
    g_itCliTestDownloads.push_back(line + "] " + std::to_string(flags));
}
inline void ItCliTestWhenIdle(void (*proc)(), uint32_t) {
    g_itCliTestIdleProc = proc;
    ++g_itCliTestIdleRegistrations;
}
inline void ItCliTestRemoveCallback(void (*proc)()) {
    if (g_itCliTestIdleProc == proc) g_itCliTestIdleProc = nullptr;
}
inline void ItCliTestDownloaderIdle() {
    void (*proc)() = g_itCliTestIdleProc;
    g_itCliTestIdleProc = nullptr;
    if (proc) proc();
}

// ---- The context

class ItCliTestContext : public ::testing::Test {
protected:
    void SetUp() override {
        g_itCliTestDownloads.clear();
        g_itCliTestIdleProc = nullptr;
        g_itCliTestIdleRegistrations = 0;
        m_realDownload = g_itCliFileDownload;
        g_itCliFileDownload = {ItCliTestQueueFiles, ItCliTestWhenIdle, ItCliTestRemoveCallback};
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("ItCliTest"));
        ArchiveSetDefault(m_archive.Archive());
        std::vector<unsigned> ids;
        for (const auto& [id, words] : ItCliTestUiWords()) ids.push_back(id);
        ASSERT_NO_FATAL_FAILURE(m_event.Open(Listener, ids));
        AgTestLoadWorld(AgTestFactory);
        AgentRegisterDef(VQ_AGENTDEF_ITEM, ItCliItemFactory);
        MapVisSetAllVisible();
        AvStartup();
        m_context = ItCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_messages.clear();
        g_itCliTestErrors.clear();
        LogAddHandler(ItCliTestLogHandler);
        g_itCliTestStandIns.clear();
        StandInSetRecorder(ItCliTestStandInRecorder);
    }
    void TearDown() override {
        LogRemoveHandler(ItCliTestLogHandler);
        StandInSetRecorder(nullptr);
        g_itCliTestInvDigest = nullptr;
        AvShutdown();
        MapUnload();
        ModelShutdown();
        m_event.Close();
        ArchiveSetDefault(nullptr);
        m_archive.Close();
        g_itCliFileDownload = m_realDownload;
    }

    // ---- Items, through the receivers
    // The general fields of an item with a file id (bit 31 clear: no file request) and no formula.
    static ItemCliGeneral General(uint32_t itemId, uint32_t type = 2, uint32_t flags = 0,
                                  uint32_t value = 0) {
        return {itemId, 0x1000 + itemId, type, 0, 0, 0, 0, flags, value};
    }
    // Details with the code words (without a terminator) and a name code of the item's id (the coded string
    // of text id 4000 + item id, ItCliTestNameCode).
    struct Details {
        explicit Details(uint32_t itemId, std::vector<uint32_t> words = {}, uint32_t quantity = 1,
                         uint32_t kindKey = 0)
            : code(std::move(words)), name(ItCliTestNameCode(itemId)) {
            fields = {itemId, kindKey, quantity, name.c_str(), (unsigned)code.size(), code.data()};
        }
        std::vector<uint32_t> code;
        std::u16string name;
        ItemCliDetails fields;
    };
    // An item with its details (353), as the server makes one.
    static void MakeItem(uint32_t itemId, uint32_t type = 2, uint32_t flags = 0,
                         std::vector<uint32_t> code = {}, uint32_t quantity = 1) {
        const Details details(itemId, std::move(code), quantity);
        ItemCliOnGeneralDetails(General(itemId, type, flags), details.fields, false);
    }
    // A code word of property id with its 18-bit value.
    static uint32_t Word(uint32_t id, uint32_t value) { return id << ITEM_CODE_ID_SHIFT | value; }

    // ---- The world
    // An item agent for itemId in both worlds, as message 32 makes one.
    static void AddItemAgent(uint32_t agent, uint32_t itemId, float x = 0, float y = 0) {
        AgAgentInit init = AgTestAgentInit(agent, x, y);
        init.agentDef = VQ_AGENTDEF_ITEM;
        init.creationValue = itemId;
        AgTestAgentCreate(init);
    }
    static void RemoveAgent(uint32_t agent) {
        for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC})
            AgWorldAgent(AgContextGet(), world, agent)->Destroy();
        AgNotifyDeliver(AgContextGet());
    }
    // The agent clock (world 0's) moves on by ms; due entries fire.
    static void AdvanceClock(uint32_t ms) { AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms); }

    // ---- UI messages since the set-up (or the last clear)
    static std::vector<ItCliTestMsg> Messages(unsigned id) {
        std::vector<ItCliTestMsg> found;
        for (const ItCliTestMsg& msg : s_messages)
            if (msg.id == id) found.push_back(msg);
        return found;
    }
    static std::vector<ItCliTestMsg>& AllMessages() { return s_messages; }
    static void ClearMessages() { s_messages.clear(); }

    ItCliTestDigest Digest() const { return ItCliTestDigest(m_context); }

    ItCliContext* m_context = nullptr;

private:
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        ItCliTestMsg record = {hdr->msgId, {}};
        const auto words = ItCliTestUiWords().find(hdr->msgId);
        if (msg && words != ItCliTestUiWords().end())
            record.words.assign((const uint32_t*)msg, (const uint32_t*)msg + words->second);
        s_messages.push_back(std::move(record));
        return 0;
    }

    static inline std::vector<ItCliTestMsg> s_messages;

    CAvTestContext m_event;
    ItCliFileDownload m_realDownload = {};
    CExeScratchArchive m_archive;
};
