// ModelClothFuzz.cpp: any bytes as one compressed cloth record: expanded (reduction, vertex order,
// transitions, constraint edges, the connectivity check), and an expansion that succeeds must read back whole
// through the build's reader. Nothing asserts or reads outside the record.
#include "Engine/Model/MdlCloth.h"

#include <cstdlib>

int ModelClothFuzzOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> expanded;
    const char* why = nullptr;
    if (!MdlClothExpand(data, size, &expanded, &why)) return 0;
    MdlCloth cloth;
    // Why: the expansion writes only what its reader accepts; anything else is our fault.
    if (MdlClothRead(expanded.data(), expanded.size(), &cloth) != expanded.size()) abort();
    return 0;
}
