// CrTestSupport.h: what the character-creation tests share: a frame fixture on a fake clock whose creation
// context calls scripted tables and requests (small tables with distinct values per chapter), records the
// requests ("96 chapter profession", "132 slot colour"), the other calls ("pref", "feminine", "music"), the
// context's broadcasts by name, and the Error lines.
#pragma once

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"

#include <memory>
#include <string>
#include <vector>

// The scripted tables: faces faces + k per chapter k, styles hair styles, hair and skin lists of 6 and 5
// colours whose first hairFlagged and skinFlagged positions allow a random draw. Chapters 1 and 2 map a
// position to a value of their own (style 2 i + k, hair i + 10 k, skin i + 7 k).
struct CrTestTables {
    // A count of 0 means no faces in every chapter, because appearanceCount then skips the chapter
    // term. With the default 4, chapter 0 has 4 faces and chapter 2 has 6.
    unsigned faces = 4;
    unsigned styles = 4;
    unsigned hairFlagged = 3;
    unsigned skinFlagged = 2;
    static constexpr unsigned HAIR = 6, SKIN = 5;
    unsigned appearanceCount(unsigned property, unsigned k, unsigned, unsigned) const {
        switch (property) {
        case CR_PROPERTY_FACE: return faces ? faces + k : 0;
        case CR_PROPERTY_HAIR_STYLE: return styles;
        case CR_PROPERTY_HAIR_COLOR: return HAIR;
        case CR_PROPERTY_SKIN_COLOR: return SKIN;
        default: return 0;
        }
    }
    // Positions below the threshold carry the flag. With hairFlagged at 3, hair positions 0 to 2
    // return 1 and 3 to 5 return 0. Any property other than hair colour is judged by skinFlagged.
    uint32_t colorFlags(unsigned property, unsigned position) const {
        return position < (property == CR_PROPERTY_HAIR_COLOR ? hairFlagged : skinFlagged) ? 1 : 0;
    }
};

// Joins the lines with ", " and empties the log, so two reads in a row give the new lines and then
// an empty string. A test therefore checks only what happened since its last read.
inline std::string CrTestJoin(std::vector<std::string>* lines) {
    std::string out;
    for (const std::string& line : *lines) out += (out.empty() ? "" : ", ") + line;
    lines->clear();
    return out;
}

class CrTest : public FrameTest {
public:
    // The scripted calls, the log handler and the frame proc capture no object, so they reach the
    // running fixture through this one static pointer. Only one CrTest can be live at a time.
    static CrTest*& Self() {
        static CrTest* s_self = nullptr;
        return s_self;
    }
    void SetUp() override {
        FrameTest::SetUp();
        // Set before the calls are installed and the listener is made, since the scripted calls
        // use Self() without a null check.
        Self() = this;
        OpenWindow();
        CrCalls calls = {};
        calls.appearanceCount = [](unsigned p, unsigned k, unsigned prof, unsigned sex) {
            return Self()->m_tables.appearanceCount(p, k, prof, sex);
        };
        // The three value calls differ by chapter so that a test can tell a list position from the
        // value sent for it: position 3 gives style 6, hair 3, skin 3 in chapter 0, but style 8,
        // hair 23, skin 17 in chapter 2.
        calls.hairStyleValue = [](unsigned i, unsigned k, unsigned, unsigned) { return 2 * i + k; };
        calls.hairColorValue = [](unsigned i, unsigned k, unsigned) { return i + 10 * k; };
        calls.skinColorValue = [](unsigned i, unsigned k, unsigned) { return i + 7 * k; };
        // These sizes must match what appearanceCount returns for the two colour properties, so
        // both take them from the same constants.
        calls.colorListCount = [](unsigned p, unsigned, unsigned, unsigned) {
            return p == CR_PROPERTY_HAIR_COLOR ? CrTestTables::HAIR : CrTestTables::SKIN;
        };
        calls.colorFlags = [](unsigned p, unsigned position) { return Self()->m_tables.colorFlags(p, position); };
        // Professions 0 to 6 belong to chapter 0, 7 and 8 to chapter 2, and 9 upwards to chapter
        // 3.
        calls.professionChapter = [](unsigned p) -> unsigned { return p >= 9 ? 3 : p >= 7 ? 2 : 0; };
        calls.sendPreview = [](uint32_t chapter, uint32_t profession) {
            Self()->m_sent.push_back("96 " + std::to_string(chapter) + " " + std::to_string(profession));
        };
        calls.sendEquipColor = [](uint32_t slot, uint32_t colour) {
            Self()->m_sent.push_back("132 " + std::to_string(slot) + " " + std::to_string(colour));
        };
        // Items 500 to 508 fit slots 0 to 8, so item 503 goes in slot 3. Any other id, such as 499
        // or 509, fits no slot.
        calls.itemEquipSlot = [](uint32_t item) -> uint32_t {
            return item >= 500 && item - 500 < 9 ? item - 500 : CR_NO_EQUIP_SLOT;
        };
        calls.equippedItem = [](uint32_t slot) { return slot < 9 ? Self()->m_equipped[slot] : 0u; };
        calls.forgetItemIcon = [](uint32_t) {};
        calls.setPrefFlag = [](uint32_t pref, uint32_t value) {
            Self()->m_calls.push_back("pref " + std::to_string(pref) + " " + std::to_string(value));
        };
        calls.setFeminine = [](unsigned sex) { Self()->m_calls.push_back("feminine " + std::to_string(sex)); };
        calls.setMusic = [](int32_t key, int32_t value) {
            Self()->m_calls.push_back("music " + std::to_string(key) + " " + std::to_string(value));
        };
        // Read at each call, like m_tables and m_equipped, so a test may change the field after
        // SetUp and the next call sees it.
        calls.featureEnabled = [](unsigned) -> uint32_t { return Self()->m_feature; };
        CrSetCallsForTest(&calls);
        LogAddHandler(ErrorHandler);
        InContext([this] {
            m_listener = FrameCreate(0, 0, 0, ListenProc, 0, nullptr);
            // The loop takes in each id of the range, both ends included, so ListenProc needs a
            // name for every one of them.
            for (unsigned id = CR_MSG_PROPERTY_CHANGED; id <= CR_MSG_STATE_CHANGED; ++id)
                FrameSubscribeMsg(m_listener, id);
        });
    }
    // Undoes SetUp in an order that matters: the context goes first, while the scripted calls,
    // Self() and the listener still exist for whatever its destructor does. Left to the member's
    // own destructor, it would go only after all of these were gone.
    void TearDown() override {
        InContext([this] {
            if (m_context) {
                m_context.reset();
            }
            FrameDestroy(m_listener);
        });
        LogRemoveHandler(ErrorHandler);
        CrSetCallsForTest(nullptr);
        Self() = nullptr;
        FrameTest::TearDown();
    }

    // A fresh context (seeded generator), set to PvP or normal as the screen does; the logs start empty.
    CrContext& Make(bool pvp, uint32_t seed = 5) {
        // The old context is destroyed before the new one is built, so the two never overlap, and
        // the generator is seeded just before construction, so the same seed gives the same random
        // draws whatever ran earlier.
        InContext([&] {
            m_context.reset();
            RandomSeed(seed, seed + 1);
            m_context = std::make_unique<CrContext>(CrCreateParam{pvp ? 1u : 0u, 0});
            if (pvp)
                m_context->SetPvp();
            else
                m_context->SetNormal();
        });
        // Broadcasts and requests made while the context was being built are dropped, so a test
        // sees only those its own steps cause.
        m_broadcasts.clear();
        m_sent.clear();
        return *m_context;
    }
    void Do(const std::function<void()>& f) { InContext(f); }
    void Pass(uint32_t ms) { RunPass(ms); }
    std::string Sent() { return CrTestJoin(&m_sent); }
    std::string Calls() { return CrTestJoin(&m_calls); }
    std::string Broadcasts() { return CrTestJoin(&m_broadcasts); }
    // Returns the count and resets it together with the texts, so ErrorTexts() must be read before
    // this call.
    unsigned ErrorLines() {
        const unsigned count = m_errors;
        m_errors = 0;
        m_errorTexts.clear();
        return count;
    }
    // The Error lines since the last ErrorLines(), as written.
    const std::vector<std::string>& ErrorTexts() const { return m_errorTexts; }

    CrTestTables m_tables;
    uint32_t m_equipped[9] = {};
    uint32_t m_feature = 1;
    std::unique_ptr<CrContext> m_context;
    std::vector<std::string> m_sent, m_calls, m_broadcasts, m_errorTexts;
    unsigned m_errors = 0;
    uint32_t m_listener = 0;

private:
    // Counts only lines of error severity and always returns 0. The text is narrowed one character
    // at a time, which keeps plain ASCII intact but not wider characters. A null line still
    // counts, with an empty text.
    static unsigned ErrorHandler(unsigned severity, const wchar* line) {
        if (severity != LOG_ERROR || !Self()) return 0;
        ++Self()->m_errors;
        std::string text;
        for (const wchar* at = line; at && *at; ++at) text += (char)*at;
        Self()->m_errorTexts.push_back(text);
        return 0;
    }
    static int32_t ListenProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // Indexed by the distance from CR_MSG_PROPERTY_CHANGED. The nine entries must follow the
        // order of the ids, and the last id may lie at most eight past the first.
        static const char* const names[] = {"property", "sex", "chapter", "can-create", "slot",
                                            "flags",    "profession", "7", "state"};
        if (hdr->msgId >= CR_MSG_PROPERTY_CHANGED && hdr->msgId <= CR_MSG_STATE_CHANGED && Self()) {
            const unsigned id = hdr->msgId - CR_MSG_PROPERTY_CHANGED;
            std::string line = names[id];
            // For these three the message argument is itself a number and is logged after the
            // name, as in "chapter 2". The other broadcasts are logged by name alone.
            if (hdr->msgId == CR_MSG_PROPERTY_CHANGED || hdr->msgId == CR_MSG_CHAPTER_CHANGED ||
                hdr->msgId == CR_MSG_SLOT_ITEM_CHANGED)
                line += " " + std::to_string(msg);
            Self()->m_broadcasts.push_back(line);
            return 0;
        }
        return FrameCallBaseProc(hdr, msg, result);
    }
};
