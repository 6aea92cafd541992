// FrameCaptureTest.cpp: screen capture into a folder: the device prepared for 640 x 480, one numbered BMP per
// rendered frame with its header and rows as the format has them, nothing without the folder, and a frame
// whose file cannot be written skipped without reusing its number.
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include "Base/Os/Tests/OsTestFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class FrameCapture : public FrameTest {
public:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(m_folder.Ok());
        OpenWindow();
        std::filesystem::create_directory(m_folder.Native("Capture"));
        DdiRecordSetBackBuffer(640, 480);
    }
    void TearDown() override {
        DdiRecordSetBackBuffer(DDI_RECORD_WIDTH, DDI_RECORD_HEIGHT);
        FrameTest::TearDown();
    }
    std::vector<uint8_t> Read(const char* name) {
        std::ifstream file(m_folder.Native(std::string("Capture/") + name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }
    bool Exists(const char* name) {
        return std::filesystem::exists(m_folder.Native(std::string("Capture/") + name));
    }
    unsigned DeviceCalls(uint32_t call) {
        std::vector<uint32_t> calls(GrNullDeviceGetCalls(m_device, nullptr, 0));
        GrNullDeviceGetCalls(m_device, calls.data(), (unsigned)calls.size());
        unsigned count = 0;
        for (uint32_t c : calls) count += c == call;
        return count;
    }
    static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
    }
    static uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
        return (uint16_t)(b[at] | b[at + 1] << 8);
    }

    COsTestFolder m_folder;
};

} // namespace

TEST_F(FrameCapture, EachRenderedFrameBecomesTheNextNumberedFile) {
    FrameCaptureStart(m_folder.Wide("Capture").c_str());
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_HIDDEN, 10), 640u);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_HIDDEN, 11), 480u);
    EXPECT_EQ(DeviceCalls(GR_NULL_CALL_SET_MODE), 1u);
    RunPass(16);
    RunPass(16);
    EXPECT_EQ(DeviceCalls(GR_NULL_CALL_CAPTURE), 2u);
    ASSERT_TRUE(Exists("00000000.bmp"));
    ASSERT_TRUE(Exists("00000001.bmp"));
    EXPECT_FALSE(Exists("00000002.bmp"));

    const std::vector<uint8_t> first = Read("00000000.bmp");
    const std::vector<uint8_t> second = Read("00000001.bmp");
    const size_t rowBytes = 640 * 3, dataStart = 56; // the headers padded to a multiple of 4
    ASSERT_EQ(second.size(), dataStart + rowBytes * 480);
    EXPECT_EQ(second[0], 'B');
    EXPECT_EQ(second[1], 'M');
    EXPECT_EQ(U32(second, 2), second.size());
    EXPECT_EQ(U32(second, 10), dataStart);
    EXPECT_EQ(U32(second, 14), 40u);
    EXPECT_EQ(U32(second, 18), 640u);
    EXPECT_EQ(U32(second, 22), 480u);
    EXPECT_EQ(U16(second, 26), 1u);
    EXPECT_EQ(U16(second, 28), 24u);
    EXPECT_EQ(U32(second, 30), 0u);
    EXPECT_EQ(U32(second, 34), rowBytes * 480);
    // The file's first row is the image's bottom one; each pixel blue, green, red: the recording back end's
    // image of blue 0x80, green the row and red the column.
    const size_t pixel = dataStart + 3 * 3; // column 3 of row 479
    EXPECT_EQ(second[pixel], 0x80);
    EXPECT_EQ(second[pixel + 1], 479 & 0xFF);
    EXPECT_EQ(second[pixel + 2], 3);
    const size_t topLeft = dataStart + rowBytes * 479; // the last row in the file is the top one
    EXPECT_EQ(second[topLeft + 1], 0);
    EXPECT_EQ(second[topLeft + 2], 0);
    const size_t lastPixel = dataStart + rowBytes - 3; // column 639 of row 479
    EXPECT_EQ(second[lastPixel + 2], 639 & 0xFF);
    // The back end shows the same image every frame.
    EXPECT_EQ(first, second);

    // The numbering starts again with the next start of the toolkit.
    FrameCaptureShutdown();
    std::filesystem::remove(m_folder.Native("Capture/00000000.bmp"));
    FrameCaptureStart(m_folder.Wide("Capture").c_str());
    RunPass(16);
    EXPECT_TRUE(Exists("00000000.bmp"));
}

TEST_F(FrameCapture, WithoutTheFolderNothingIsCaptured) {
    FrameCaptureStart(m_folder.Wide("Elsewhere").c_str());
    RunPass(16);
    EXPECT_EQ(DeviceCalls(GR_NULL_CALL_SET_MODE), 0u);
    EXPECT_EQ(DeviceCalls(GR_NULL_CALL_CAPTURE), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.Native("Capture")));
}

TEST_F(FrameCapture, AFileThatCannotBeWrittenIsSkipped) {
    FrameCaptureStart(m_folder.Wide("Capture").c_str());
    std::filesystem::remove(m_folder.Native("Capture"));
    RunPass(16); // 00000000.bmp cannot be created
    std::filesystem::create_directory(m_folder.Native("Capture"));
    RunPass(16);
    EXPECT_FALSE(Exists("00000000.bmp"));
    EXPECT_TRUE(Exists("00000001.bmp"));
}
