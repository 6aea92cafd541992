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

