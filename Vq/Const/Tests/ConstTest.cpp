// ConstTest.cpp: the default embedded texts sit at the indices their callers use.
#include "Vq/Const/Const.h"

#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf8(const wchar* text) {
    char out[1024];
    StrToUtf8(out, text, sizeof(out));
    return out;
}

struct TextCase {
    unsigned index;
    const char* text; // the whole text, or its start when `prefix`
    bool prefix;
};

// Every index a window of the downloader, the archive upkeep, the disc installation, the error dialog or the
// network diagnostic asks for, and the group boundaries of the installer, crash dialog and alert texts.
const TextCase s_cases[] = {
    {0, "Tarnholm is currently installed at this location:", false},
    {1, "What would you like to do?", false},
    {2, "Internet Cafe Setup", false},
    {3, "> Run Tarnholm from its current location", false},
    {4, "> Reinstall Tarnholm to its current location", false},
    {5, "> Uninstall Tarnholm", false},
    {6, "> Patch Tarnholm", false},
    {7, "Repairing data archive...", false},
    {8, "Unable To Connect\n\nTarnholm is unable to connect to the Corvane network.", true},
    {9, "Unable To Install\n\nThe installer could not write Tarnholm", true},
    {10, "Unable To Open Archive File\n\nTarnholm is unable to access its archive file %s.", true},
    {11, "Already Running\n\nTarnholm is unable to start because another copy", true},
    {12, "Change...", false},
    {13, "OK", false},
    {14, "Connecting to Corvane", false},
    {15, "Connecting to Corvane...", false},
    {16, "Downloading...", false},
    {17, "Downloading %u.%uMB (%uKB/sec)", false},
    {18, "Downloading %uKB (%uKB/sec)", false},
    {19, "Decompressing", false},
    {20, "Loading", false},
    {21, "Download failed!", false},
    {22, "%u file remaining", false},
    {23, "%u files remaining", false},
    {24, "Installing data archive...", false},
    {25, "Please insert disc %u.", false},
    {26, "Disable virus scanner if you experience installation issues.", false},
    {27, "Tarnholm", false}, // the installer's window title
    {41, "Tarnholm was uninstalled.", false},
    {42, "Send report", false}, // the crash dialog's first
    {51, "Details", false},     // and last
    {52, "Tarnholm", false},    // the alert's title
    {55, "OK", false},
    {56, "Do you want to continue?", false},
    {59, "Unable to initialize 3D output.", true},
    {60, "Unable to revert to previous video settings.", true},
    {61, "Gathering adapter settings", false}, // the network diagnostic's first step
    {66, "Running DirectX diagnostic", false}, // and last
    {67, "Testing", false},
    {68, "Complete", false},
    {69, "&Cancel", false},
    {70, "Canceling", false},
    {71, "&View results", false},
};

TEST(ConstTxtEmb, TextsSitAtTheirCallersIndices) {
    for (const TextCase& c : s_cases) {
        SCOPED_TRACE(c.index);
        const std::string text = Utf8(ConstTxtEmbGetText(c.index));
        if (c.prefix)
            EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        else
            EXPECT_EQ(text, c.text);
    }
}

TEST(ConstTxtEmb, EveryIndexHasAText) {
    for (unsigned i = 0; i < TEXTEMBS; ++i) {
        ASSERT_NE(ConstTxtEmbGetText(i), nullptr) << i;
        EXPECT_NE(ConstTxtEmbGetText(i)[0], 0) << i;
    }
}

TEST(ConstTxtEmb, TheGraphicsErrorsAskForAnOpenGlEs3Driver) {
    for (const unsigned index : {59u, 60u}) {
        const std::string text = Utf8(ConstTxtEmbGetText(index));
        EXPECT_NE(text.find("OpenGL ES 3"), std::string::npos) << text;
        EXPECT_EQ(text.find("DirectX 9"), std::string::npos) << text;
    }
}

TEST(ConstTxtEmbDeathTest, AnIndexPastTheTableIsFatal) {
    EXPECT_DEATH(ConstTxtEmbGetText(TEXTEMBS), "textEmb < TEXTEMBS");
}

} // namespace
