// GrNullTest.cpp: the headless device answers the device calls and records them; handles keep it alive.
#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

TEST(GrNullDevice, RecordsCallsAndAnswersValidation) {
    HGrDevice device = GrNullDeviceCreate();
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    GrDeviceEndFrame(device);
    GrNullDeviceSetValid(device, false);
    EXPECT_EQ(GrDeviceValidate(device), 0u);

    uint32_t calls[4] = {};
    ASSERT_EQ(GrNullDeviceGetCalls(device, calls, 4), 3u);
    EXPECT_EQ(calls[0], (uint32_t)GR_NULL_CALL_VALIDATE);
    EXPECT_EQ(calls[1], (uint32_t)GR_NULL_CALL_END_FRAME);
    EXPECT_EQ(calls[2], (uint32_t)GR_NULL_CALL_VALIDATE);
    // A short buffer gets the oldest calls and still learns the total.
    uint32_t first = 0;
    EXPECT_EQ(GrNullDeviceGetCalls(device, &first, 1), 3u);
    EXPECT_EQ(first, (uint32_t)GR_NULL_CALL_VALIDATE);
    HandleClose(device);
}

TEST(GrNullDevice, NullNamesNoDevice) {
    HGrDevice device = GrNullDeviceCreate();
    EXPECT_EQ(GrDeviceValidate(nullptr), 0u);
    GrDeviceEndFrame(nullptr);
    EXPECT_EQ(GrNullDeviceGetCalls(device, nullptr, 0), 0u);
    HandleClose(device);
}

TEST(GrNullDevice, LivesWhileAnyHandleIsOpen) {
    HGrDevice device = GrNullDeviceCreate();
    HGrDevice copy = HandleCast<HGrDevice>(HandleDuplicate(device));
    const unsigned live = HandleGetLiveCount();
    HandleClose(device);
    EXPECT_EQ(GrDeviceValidate(copy), 1u);
    EXPECT_EQ(GrNullDeviceGetCalls(copy, nullptr, 0), 1u);
    HandleClose(copy);
    EXPECT_EQ(HandleGetLiveCount(), live - 2);
}

// The font calls are recorded with their numbers, and fonts live exactly as long as their handles.
TEST(GrNullCore, RecordsFonts) {
    GrNullCoreReset();
    const unsigned liveBefore = GrNullFontLiveCount();

    const GrFontDims extents = {10, 20};
    HGrFont font = GrFontCreate(0, &extents);
    GrFontAddRange(font, u'a', u'z', u"Glyphs");
    HGrFont copy = HandleCast<HGrFont>(HandleDuplicate(font));
    EXPECT_EQ(GrNullFontLiveCount(), liveBefore + 1);
    EXPECT_EQ(GrFontGetSize(copy).height, 20u);
    // Cells of 10 x 20 measured at height 10 advance 5 each: four fit in 21.
    unsigned chars = 0;
    float width = 0;
    GrFontMeasureText(font, u"abcdef", 6, 21, 10, 0, &chars, &width);
    EXPECT_EQ(chars, 4u);
    EXPECT_EQ(width, 20.0f);
    HandleClose(font);
    EXPECT_EQ(GrNullFontLiveCount(), liveBefore + 1);
    HandleClose(copy);
    EXPECT_EQ(GrNullFontLiveCount(), liveBefore);

    GrNullCoreCall calls[4] = {};
    ASSERT_EQ(GrNullCoreGetCalls(calls, 4), 4u);
    EXPECT_EQ(calls[0].call, (uint32_t)GR_NULL_CALL_FONT_CREATE);
    EXPECT_EQ(calls[0].target, 1u);
    EXPECT_EQ(calls[1].values[0], (float)u'a');
    EXPECT_EQ(calls[1].values[1], (float)u'z');
    GrNullCoreReset();
    EXPECT_EQ(GrNullCoreGetCalls(nullptr, 0), 0u);
}
