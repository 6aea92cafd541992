// PackUiTestFiles.h: the start-up files the pack makes, made once for every test of the program that reads
// them (rendering the glyphs takes a while), and a look-up by file id.
#pragma once

#include "Tools/Pack/PackUi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline const std::vector<PackUiFile>& PackUiTestFiles() {
    static const std::vector<PackUiFile> s_files = [] {
        std::vector<PackUiFile> files;
        std::string error;
        EXPECT_TRUE(PackUiStartupFiles(&files, nullptr, &error)) << error;
        return files;
    }();
    return s_files;
}

inline const PackUiFile* PackUiTestFind(uint32_t fileId) {
    for (const PackUiFile& file : PackUiTestFiles())
        if (file.fileId == fileId) return &file;
    return nullptr;
}
