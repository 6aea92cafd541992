// VnUnlockTestWorld.h: the unlock pages' test fixture: the vendor test world with reward points (stat 11),
// the account's credits by kind, a small hero table and the game messages 59 sent, over the frame harness.
#pragma once

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct VnUnlockWorld {
    uint32_t stats[16] = {};
    uint32_t credits[VN_UNLOCK_KINDS] = {};
    uint32_t names[VN_UNLOCK_KINDS] = {2076, 78987, 2077, 2074, 2075};
    std::map<uint32_t, VnUnlockHeroData> heroes;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> skills; // skill -> {related, flags}
    std::vector<uint32_t> sent;                                 // game messages 59
    std::map<uint32_t, uint32_t> definitions;                   // item -> its definition key (either reading)
    std::map<uint32_t, uint32_t> unlockCosts;                   // item -> property 614
    static VnUnlockWorld*& Current() {
        static VnUnlockWorld* s_world;
        return s_world;
    }
};

class VnUnlockTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        VnUnlockWorld::Current() = &m_unlock;
        m_calls = VnTestWorld::Calls();
        m_calls.stat = [](uint32_t stat) { return stat < 16 ? VnUnlockWorld::Current()->stats[stat] : 0u; };
        m_calls.controlledAgent = [] { return 9u; };
        m_calls.skillInfo = [](uint32_t skill, uint32_t* related, uint32_t* flags) {
            if (!skill || skill >= 3436) return false;
            auto it = VnUnlockWorld::Current()->skills.find(skill);
            *related = it == VnUnlockWorld::Current()->skills.end() ? 3436u : it->second.first;
            *flags = it == VnUnlockWorld::Current()->skills.end() ? 0u : it->second.second;
            return true;
        };
        m_calls.learnSkill = [](uint32_t value) {
            if (VnTestWorld::Current()->blocked) return false;
            VnUnlockWorld::Current()->sent.push_back(value);
            return true;
        };
        VnSetCallsForTest(&m_calls);
        m_unlockCalls.creditCount = [](unsigned kind) { return VnUnlockWorld::Current()->credits[kind]; };
        m_unlockCalls.creditName = [](unsigned kind) { return VnUnlockWorld::Current()->names[kind]; };
        m_unlockCalls.heroData = [](uint32_t hero, VnUnlockHeroData* data) {
            auto it = VnUnlockWorld::Current()->heroes.find(hero);
            if (hero >= VN_UNLOCK_HEROES || it == VnUnlockWorld::Current()->heroes.end()) return false;
            *data = it->second;
            return true;
        };
        // Heroes are previewed without a model: the doll shows nothing.
        m_unlockCalls.heroComposite = [](uint32_t, uint32_t) { return (HComposite) nullptr; };
        m_unlockCalls.closeComposite = [](HComposite) {};
        m_unlockCalls.itemUnlockCost = [](uint32_t item) {
            auto it = VnUnlockWorld::Current()->unlockCosts.find(item);
            return it == VnUnlockWorld::Current()->unlockCosts.end() ? 0u : it->second;
        };
        m_unlockCalls.itemTypeText = [](uint32_t, uint32_t) { return 100298u; };
        m_unlockCalls.itemDefinition = [](uint32_t item, bool) {
            auto it = VnUnlockWorld::Current()->definitions.find(item);
            return it == VnUnlockWorld::Current()->definitions.end() ? 0u : it->second;
        };
        VnUnlockSetCallsForTest(&m_unlockCalls);
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            if (((const FrameNotifyRecord*)msg)->notifyId == VN_PAGE_NOTIFY_CLOSE) ++m_closes;
            return 0;
        });
    }
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        VnUnlockSetCallsForTest(nullptr);
        VnUnlockWorld::Current() = nullptr;
        FrameTest::TearDown();
    }
    void Broadcast(uint32_t msgId, std::vector<uint32_t> words) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)words.data(), nullptr); });
    }
    void SetPoints(uint32_t points) {
        m_unlock.stats[11] = points;
        Broadcast(UI_MSG_CHAR_066, {11});
    }
    std::u16string TextOf(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(frame, &coded); });
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    std::u16string MarkupOf(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(frame, &coded); });
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    uint32_t ColourOf(uint32_t frame) {
        uint32_t colour = 0;
        InContext([&] { colour = CtlTextGetColor(frame); });
        return colour;
    }
    // A coded string as the client builds it, kept past the harness's scratch buffers.
    template <typename F> std::u16string Coded(F build) {
        std::u16string text;
        InContext([&] { text = build(); });
        return text;
    }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
    VnUnlockWorld m_unlock;
    VnCalls m_calls;
    VnUnlockCalls m_unlockCalls;
    uint32_t m_parent = 0;
    unsigned m_closes = 0;
};
