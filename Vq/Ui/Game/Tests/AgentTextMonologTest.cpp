// AgentTextMonologTest.cpp: speech bubbles over real frames and real coded texts: how a text is prepared
// (links, paragraph marks, the chat filter, shortening without splitting a character), how long a bubble
// stays and fades, refiltering on a change of the chat language mode, and the bubble's model with its tail.
#include "Vq/Ui/Game/Tests/AgentTextTestWorld.h"

#include <cmath>

namespace {

// Speech bubbles are checked here at two levels: text preparation on plain strings through
// Prepared, and whole bubbles through frames. For a whole bubble, Bubble creates the frame and
// lets its coded text arrive, the view's pass then places and shows it, and Run ages it until it
// fades and destroys itself. The fixture's world supplies the agents' positions and the language
// mode and collects logged errors. Shown text can be checked before a pass, but visibility,
// opacity and geometry need one.
std::u16string Prepared(const std::u16string& text, uint32_t mode, bool shorten) {
    TArray<wchar> array;
    // The terminator is counted in, since the result is read back as a zero-terminated string; an
    // empty text is thus an array of one element.
    array.Assign(text.c_str(), (unsigned)text.size() + 1);
    AtMonologPrepare(&array, mode, shorten);
    return std::u16string(array.Ptr());
}

class AgentTextMonologTest : public AgentTextTest {
protected:
    // With ms at 0 the bubble times itself by its text; another value is the display time. No view
    // pass is run here, so callers run Pass before they expect the bubble to be visible.
    uint32_t Bubble(uint32_t agent, const std::u16string& coded, uint32_t ms, uint32_t shorten = 0) {
        const AtMonologCreate create = {agent, coded.c_str(), ms, shorten};
        const uint32_t frame = Make(AtMonologFrameProc, &create, AT_CHILD_SPEECH + agent);
        Decode();
        return frame;
    }
    // A missing bubble or text gives a marker that differs from an empty string, so the two can be
    // told apart in a failure.
    static std::u16string Shown(uint32_t frame) {
        const AtBase* text = AtTextFind(frame);
        return text && text->Text() ? std::u16string(text->Text()) : std::u16string(u"<none>");
    }
    // Runs the clock in passes of 50 ms with the view's pass between them.
    void Run(float seconds) {
        // Rounding keeps a float such as 2.4f from losing a millisecond; it makes 48 passes of 50
        // ms. The min below gives a last, shorter pass to times that aren't multiples of 50.
        for (int ms = (int)std::lround(seconds * 1000); ms > 0; ms -= 50) {
            RunPass((uint32_t)std::min(ms, 50));
            Pass();
        }
    }
    // A destroyed bubble reads as -1, below any real opacity, so a lower bound catches one that
    // vanished too early.
    static float Opacity(uint32_t frame) { return FrameIsValid(frame) ? FrameGetOpacity(frame) : -1.0f; }
};

} // namespace

TEST_F(AgentTextMonologTest, ATextIsPreparedForTheScreen) {
    const std::u16string forty(40, u'a'), thirtyOne(31, u'b'), thirtyTwo(32, u'c');
    // A surrogate pair whose first half would be the 28th character.
    std::u16string pair = std::u16string(27, u'd') + u"\U0001F600" + std::u16string(10, u'e');
    struct Case {
        const char* name;
        std::u16string text;
        uint32_t mode;
        bool shorten;
        std::u16string shown;
    };
    // Shortening starts at 32 units: 31 stay whole, while 32 become 28 plus three dots, again 31.
    // The surrogate pair sits at indexes 27 and 28, so a cut after 28 would keep half of it; the
    // cut moves back and leaves 27 plus the dots. A link is reduced to its label only if both
    // label and code are present.
    const Case cases[] = {
        {"a link", u"Take the [Sword;12345] now", 0, false, u"Take the [Sword] now"},
        {"two links", u"[Sword;1] and [Axe;22]", 0, false, u"[Sword] and [Axe]"},
        {"no label", u"[;x] stays", 0, false, u"[;x] stays"},
        {"no code", u"[a;] stays", 0, false, u"[a;] stays"},
        {"no label, then a link", u"[;x] [Bow;7]", 0, false, u"[;x] [Bow]"},
        {"unclosed", u"[Sword;123", 0, false, u"[Sword;123"},
        {"paragraph mark", u"one<p>two", 0, false, u"onetwo"},
        {"filtered", u"a bad word", 1, false, u"a --- word"},
        {"not filtered in mode 0", u"a bad word", 0, false, u"a bad word"},
        {"forty shortened", forty, 0, true, std::u16string(28, u'a') + u"..."},
        {"forty not shortened", forty, 0, false, forty},
        {"thirty-one whole", thirtyOne, 0, true, thirtyOne},
        {"thirty-two shortened", thirtyTwo, 0, true, std::u16string(28, u'c') + u"..."},
        {"no half pair", pair, 0, true, std::u16string(27, u'd') + u"..."},
        {"empty", u"", 1, true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prepared(c.text, c.mode, c.shorten), c.shown);
    }
    // Malformed links are ordinary input and must not log anything.
    EXPECT_TRUE(m_world.errors.empty());
}

TEST_F(AgentTextMonologTest, ABubbleStaysItsReadingOrDisplayTimeThenFadesOverASecond) {
    m_world.agents[1].position = WorldAt(500, 300);
    struct Case {
        const char* name;
        std::u16string text;
        uint32_t ms;
        float stays;
    };
    const Case cases[] = {
        {"twenty characters", std::u16string(20, u'x'), 0, 2.5f},
        {"display time 4000", std::u16string(20, u'x'), 4000, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t frame = Bubble(1, Coded(c.text), c.ms);
        EXPECT_EQ(Shown(frame), c.text);
        Pass();
        EXPECT_TRUE(FrameIsShown(frame));
        // For the 2.5 s case the checks fall at 2.4, 3.0 and 3.6 s: still opaque, about halfway
        // through the fade, and gone. The wide bounds of 0.3 to 0.7 leave room for frame time that
        // lags the clock by a pass.
        Run(c.stays - 0.1f);
        EXPECT_FLOAT_EQ(Opacity(frame), 1.0f);
        Run(0.6f);
        EXPECT_LT(Opacity(frame), 0.7f);
        EXPECT_GT(Opacity(frame), 0.3f);
        Run(0.6f);
        EXPECT_FALSE(FrameIsValid(frame));
    }
    // Bubbles that expired by themselves must also have left the avoid list.
    EXPECT_EQ(AtAvoidCount(), 0u);
}

TEST_F(AgentTextMonologTest, AWrittenLineShowsAsItStandsAtOnce) {
    // What a player or agent says arrives as written, not coded: prepared and shown without a decode.
    m_world.agents[5].position = WorldAt(500, 300);
    const std::u16string line = u"Meet me at [Gate;4]<p> at dusk";
    const AtMonologCreate create = {5, line.c_str(), 0, 0};
    // Made directly because Bubble would run a decode, and the text has to be there without one.
    const uint32_t frame = Make(AtMonologFrameProc, &create, AT_CHILD_SPEECH + 5);
    EXPECT_EQ(Shown(frame), u"Meet me at [Gate] at dusk");
    Pass();
    EXPECT_TRUE(FrameIsShown(frame));
    EXPECT_TRUE(m_world.errors.empty());
}

TEST_F(AgentTextMonologTest, ALanguageModeChangeRefiltersFromTheUnfilteredCopy) {
    m_world.agents[2].position = WorldAt(500, 300);
    // Set before the bubble is made, so its first text is already filtered.
    m_world.languageMode = 1;
    const uint32_t frame = Bubble(2, Coded(u"that bad [Map;9]"), 0);
    EXPECT_EQ(Shown(frame), u"that --- [Map]");
    // Mode 0 has to bring back "bad", which can't be recovered from "---", and must do so again
    // after a second filtering. The link stays reduced to its label in both modes. The world's
    // mode remains 1 throughout, so the value must come from the message.
    for (const uint32_t mode : {0u, 1u, 0u}) {
        InContext([mode] { FrameBroadcastMsg(UI_MSG_CHAT_LANGUAGE_MODE, (uintptr_t)&mode, nullptr); });
        EXPECT_EQ(Shown(frame), mode ? u"that --- [Map]" : u"that bad [Map]");
    }
}

TEST_F(AgentTextMonologTest, TheBubbleIs24VerticesWithTheTailUnderTheAgent) {
    // The agent in the middle of the view and near its left edge: the tail follows it, at least 4 in.
    for (const float agentX : {500.0f, 5.0f}) {
        SCOPED_TRACE(agentX);
        m_world.agents[3].position = WorldAt(agentX, 300);
        const uint32_t frame = Bubble(3, Coded(u"Hello there, traveller"), 0);
        Pass();
        // Drops what earlier passes drew, so the models collected below come from the next pass
        // alone.
        InContext([this] { GrNullDeviceClearDraws(m_device); });
        RunPass(16);
        const unsigned count = GrNullDeviceGetDrawnModels(m_device, nullptr, 0);
        std::vector<HGrModel> models(count);
        GrNullDeviceGetDrawnModels(m_device, models.data(), count);
        std::vector<float> v;
        for (HGrModel model : models) {
            // The bubble is picked out of the drawn models by its vertex count. If none matches, v
            // stays empty and the size check after the loop fails.
            if (GrNullModelGetVertices(model, 0, nullptr, 0) != 24) continue;
            v.resize(24 * 5);
            GrNullModelGetVertices(model, 0, v.data(), 24);
            // The 24 vertices form 6 columns of 4 rows, so 5 by 3 cells, each with 6 indices: 90.
            EXPECT_EQ(GrNullModelGetIndices(model, 0, nullptr, 0), 90u);
        }
        ASSERT_EQ(v.size(), 24u * 5);
        // Vertices are stored column by column, 4 to a column and 5 floats each, so the first
        // vertex of a column gives its x and the first 4 vertices give the rows' y.
        auto x = [&](unsigned column) { return v[(4 * column) * 5]; };
        auto y = [&](unsigned row) { return v[row * 5 + 1]; };
        const AtBase* text = AtTextFind(frame);
        ASSERT_NE(text, nullptr);
        const float width = x(5) - x(0);
        const float d = std::clamp(text->m_anchor.x - text->m_position.x, 0.0f, text->m_rect.x1 - text->m_rect.x0);
        // Taking 4 from d centres the 8 wide tail on the agent, and width - 12 leaves 4 to its
        // right. In a bubble 100 wide, d = 50 puts the tail at 46 to 54, d = 0 at 4 to 12, and d =
        // 100 at 88 to 96.
        const float t = std::max(std::min(d - 4, width - 12), 4.0f);
        EXPECT_NEAR(x(2) - x(0), t, 1e-3);
        EXPECT_NEAR(x(3) - x(2), 8, 1e-3); // the tail is 8 wide
        EXPECT_NEAR(x(1) - x(0), 4, 1e-3);
        EXPECT_NEAR(x(5) - x(4), 4, 1e-3);
        EXPECT_NEAR(y(0) - y(1), 4, 1e-3);
        EXPECT_NEAR(y(2) - y(3), 10, 1e-3); // and 10 tall, below the body
        if (agentX < 100) {
            EXPECT_FLOAT_EQ(t, 4.0f);
        } else {
            EXPECT_GT(t, 4.0f);
        }
        // The tail's texture band: 7/16 to 9/16 across, 0.84375 to 1 down.
        EXPECT_FLOAT_EQ(v[(4 * 2) * 5 + 3], 7.0f / 16);
        EXPECT_FLOAT_EQ(v[3 * 5 + 4], 1.0f);
        // The next round uses the same agent and child code, so this bubble has to go first.
        InContext([frame] { FrameDestroy(frame); });
    }
}

TEST_F(AgentTextMonologTest, ABubbleWithoutTextOrRecordStaysHiddenAndLogs) {
    m_world.agents[4].position = WorldAt(500, 300);
    const AtMonologCreate create = {4, nullptr, 0, 0};
    const uint32_t noText = Make(AtMonologFrameProc, &create, AT_CHILD_SPEECH + 4);
    const uint32_t noRecord = Make(AtMonologFrameProc, nullptr, AT_CHILD_SPEECH + 5);
    // Several passes, so a bubble that would show itself late is caught too.
    Run(0.2f);
    EXPECT_FALSE(FrameIsShown(noText));
    EXPECT_FALSE(FrameIsShown(noRecord));
    EXPECT_EQ(m_world.errors.size(), 2u);
    // The other text frames must treat a null record alike: hidden, with one error each, which
    // takes the count from 2 to 5.
    for (const FrameProc proc : {AtFloatFrameProc, AtModelNumberFrameProc, AtModelTextFrameProc}) {
        const uint32_t frame = Make(proc, nullptr, AT_CHILD_FLOAT + 6);
        EXPECT_FALSE(FrameIsShown(frame));
    }
    EXPECT_EQ(m_world.errors.size(), 5u);
}
