// PlatModuleTest.cpp: the module list read from the process's map, symbols and regions.
#include "Platform/Debug/PlatModule.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What one enumeration collected. With stopAfter at its default, the largest unsigned value,
// Collect in practice never asks to stop.
struct CListed {
    std::vector<PlatModule> modules;
    std::vector<std::string> paths;
    unsigned stopAfter = ~0u;
};

// Returning true asks for the next module. The module is stored before the count is compared, so
// stopAfter = 1 keeps one module and then stops: 1 < 1 is false.
bool Collect(void* param, const PlatModule& module) {
    CListed* listed = static_cast<CListed*>(param);
    listed->modules.push_back(module);
    listed->paths.push_back(module.path);
    return listed->modules.size() < listed->stopAfter;
}

// readlink writes no ending zero; the zeroed buffer and the byte held back supply it. A failure
// gives an empty string.
std::string ExePath() {
    char exe[4096] = {};
    return readlink("/proc/self/exe", exe, sizeof(exe) - 1) > 0 ? exe : "";
}

TEST(PlatModule, ListsTheExecutableAndItsLibraries) {
    PlatModulePrepare();
    CListed listed;
    ASSERT_TRUE(PlatModuleEnum(Collect, &listed));
    bool exeSeen = false, libcSeen = false;
    for (size_t i = 0; i < listed.modules.size(); ++i) {
        const std::string& path = listed.paths[i];
        EXPECT_GT(listed.modules[i].size, 0u) << path;
        // The first module has no predecessor, and i - 1 would wrap around at 0.
        if (i) {
            EXPECT_GT(listed.modules[i].base, listed.modules[i - 1].base) << "address order";
        }
        if (path == ExePath()) {
            exeSeen = true;
            EXPECT_EQ(listed.modules[i].base, PlatModuleExeBase());
        }
        libcSeen = libcSeen || path.find("/libc.so") != std::string::npos;
    }
    EXPECT_TRUE(exeSeen);
    EXPECT_TRUE(libcSeen);
    // Each module once, even though each is mapped in several parts.
    for (size_t i = 0; i < listed.paths.size(); ++i)
        for (size_t j = i + 1; j < listed.paths.size(); ++j) EXPECT_NE(listed.paths[i], listed.paths[j]);

    // A stop asked for by the callback is not a failure: the enumeration still returns true.
    CListed first;
    first.stopAfter = 1;
    ASSERT_TRUE(PlatModuleEnum(Collect, &first));
    EXPECT_EQ(first.modules.size(), 1u);
}

TEST(PlatModule, SymbolsAndRegions) {
    PlatSymbol symbol;
    // One byte past the start lies inside the function, so the lookup must find the symbol that
    // covers an address and report its start, not just match exact addresses.
    ASSERT_TRUE(PlatModuleFindSymbol((uint64_t)&getpid + 1, &symbol));
    ASSERT_NE(symbol.name, nullptr);
    EXPECT_NE(std::string(symbol.name).find("getpid"), std::string::npos) << symbol.name; // or an alias
    EXPECT_EQ(symbol.address, (uint64_t)&getpid);
    EXPECT_NE(std::string(symbol.modulePath).find("libc"), std::string::npos);

    EXPECT_FALSE(PlatModuleFindSymbol(0x10, &symbol));

    // A local variable gives an address on the stack, a region that belongs to no module file. The
    // end is exclusive, hence the strict comparison for it.
    int local = 0;
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(PlatModuleFindRegion((uint64_t)&local, &start, &end));
    EXPECT_LE(start, (uint64_t)&local);
    EXPECT_GT(end, (uint64_t)&local);
    EXPECT_FALSE(PlatModuleFindRegion(0x10, &start, &end));
}

} // namespace
