// The plug-in registry: ordered lists, the plug-in folder's length, unit kinds, outputs and the default
// wave-format entry of a codec.
#include "Smx/src/SmxPluginFactory.h"
#include "SmxDspTestUnits.h"

using namespace SmxTest;

// Each test gets its own factory, since gtest builds a new fixture object per test, so indices
// count from 0 again.
class SmxPluginFactory : public GraphFixture {
protected:
    PluginFactory factory;
    void SetUp() override {
        GraphFixture::SetUp();
        // The units and outputs created below are expected to carry this pointer, and createDSP
        // measures a descriptor's channels against this system.
        factory.setSystem(&system);
    }
};

TEST_F(SmxPluginFactory, ListsKeepRegistrationOrder) {
    const char* names[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
        CodecDescription codec = {};
        codec.name = names[i];
        // The description dies at the end of this loop turn, so getCodec below can work only from
        // the factory's own copy; a link carried over would point at a dead object.
        codec.registryLink[0] = &codec; // never carried over
        int index = -1;
        ASSERT_EQ(factory.registerCodec(&codec, &index), RESULT_OK);
        EXPECT_EQ(index, i);
    }
    int count = 0;
    ASSERT_EQ(factory.getNumCodecs(&count), RESULT_OK);
    EXPECT_EQ(count, 3);
    CodecDescription* got = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(factory.getCodec(i, &got), RESULT_OK);
        EXPECT_STREQ(got->name, names[i]);
        EXPECT_EQ(got->registryLink[0], nullptr);
    }
    EXPECT_EQ(factory.getCodec(3, &got), RESULT_NO_SUCH_PLUGIN);
    EXPECT_EQ(factory.getCodec(0, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(factory.registerCodec(nullptr, nullptr), RESULT_BAD_ARGUMENT);
    // An index is a position, not a handle: taking out 1 moves "third" from 2 to 1.
    ASSERT_EQ(factory.unload(PLUGIN_CODEC, 1), RESULT_OK);
    ASSERT_EQ(factory.getCodec(1, &got), RESULT_OK);
    EXPECT_STREQ(got->name, "third");
    EXPECT_EQ(factory.unload(PLUGIN_CODEC, 5), RESULT_NO_SUCH_PLUGIN);
    // An unknown kind is a bad argument, while a known kind with an index past its list is a
    // missing plug-in.
    EXPECT_EQ(factory.unload(3, 0), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxPluginFactory, PluginPathLength) {
    // 255 characters are the most that fit; one more gets the whole path refused rather than cut
    // short.
    std::string path(255, 'p');
    EXPECT_EQ(factory.setPluginPath(path.c_str()), RESULT_OK);
    path += 'p';
    EXPECT_EQ(factory.setPluginPath(path.c_str()), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(std::string(factory.pluginPath()).size(), 255u); // the earlier folder stays
}

TEST_F(SmxPluginFactory, CreateDSPByUnitKind) {
    DSPDescriptor d = {};
    strcpy(d.name, "kind test");
    struct Case {
        int kind;
        Result result;
    };
    const Case cases[] = {{0, RESULT_OK}, {2, RESULT_BAD_FORMAT}, {9, RESULT_BAD_ARGUMENT}};
    for (const Case& c : cases) {
        d.unitKind = c.kind;
        DSPI* unit = nullptr;
        EXPECT_EQ(factory.createDSP(&d, &unit), c.result) << c.kind;
        // Testing the pointer and not the result releases a unit even if a case that should fail
        // hands one out.
        if (unit) {
            EXPECT_EQ(unit->system, &system);
            unit->release(true);
        }
    }
    DSPI* unit = nullptr;
    EXPECT_EQ(factory.createDSP(nullptr, &unit), RESULT_BAD_ARGUMENT);
    // Kind 0 has just succeeded, so the channel count is the one reason left for a refusal.
    d.unitKind = 0;
    d.channels = 3; // more than the system's two output channels
    EXPECT_EQ(factory.createDSP(&d, &unit), RESULT_CHANNELS_OVER_LIMIT);
    EXPECT_EQ(unit, nullptr);
}

TEST_F(SmxPluginFactory, CreateOutputByPolledFlag) {
    OutputDescriptor d = {};
    d.name = "ring";
    d.polled = 1;
    d.objectSize = 4096;
    Output* output = nullptr;
    ASSERT_EQ(factory.createOutput(&d, &output), RESULT_OK);
    EXPECT_EQ(output->system, &system);
    EXPECT_EQ(output->state.readFromMixer, &Output::readFromMixer);
    EXPECT_STREQ(output->descriptor.name, "ring");
    output->release();
    EXPECT_EQ(factory.createOutput(nullptr, &output), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxPluginFactory, DefaultWaveFormat) {
    CodecDescription d = {};
    d.name = "no wave format of its own";
    Codec* codec = nullptr;
    ASSERT_EQ(factory.createCodec(&d, &codec), RESULT_OK);
    WaveFormat out = {};
    // The description sets no getWaveFormat, so this call goes through an entry that createCodec
    // filled in.
    EXPECT_EQ(codec->description.getWaveFormat(&codec->state, 0, &out), RESULT_NOT_CREATED); // no table
    WaveFormat table[1] = {};
    table[0].frequency = 22050;
    codec->state.waveFormat = table;
    // With 0 subsounds, index 0 still reads the table's single entry and index 1 is out of range.
    codec->state.numSubsounds = 0;
    EXPECT_EQ(codec->description.getWaveFormat(&codec->state, 0, &out), RESULT_OK);
    EXPECT_EQ(out.frequency, 22050);
    EXPECT_EQ(codec->description.getWaveFormat(&codec->state, 1, &out), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(codec->description.getWaveFormat(&codec->state, -1, &out), RESULT_BAD_ARGUMENT);
    codec->release();
}
