// MdlBenchSkeleton.h: the skeleton the pose and animation benchmarks pose: nodes in limbs of seven hanging
// from the root, a position and a rotation track on every node and a scale on every fifth, their keys at a
// fixed step with values from a seeded generator, expanded as a model file carries it.
#pragma once

#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// `nodes` tracks of `keys` keys each, `step` ticks apart, drawn from a generator seeded with `seed`.
inline std::vector<MdlPackTrack> MdlBenchSkeletonTracks(unsigned seed, unsigned nodes, unsigned keys,
                                                        uint32_t step) {
    std::mt19937 random(seed);
    std::vector<MdlPackTrack> tracks(nodes);
    unsigned depth = 0;
    for (unsigned n = 0; n < nodes; ++n) {
        MdlPackTrack& t = tracks[n];
        t.pivot[0] = (float)(random() % 20);
        t.pivot[2] = (float)n;
        // Limbs of seven nodes each, hanging from the root.
        t.flags = n % 7 == 0 && n ? depth - 1 : 0;
        depth = depth - (t.flags & MDL_NODE_POP_MASK) + 1;
        for (unsigned k = 0; k < keys; ++k) {
            const uint32_t time = k * step;
            t.positions.push_back({time, {(float)(random() % 9), 0, (float)(random() % 5)}});
            t.rotations.push_back({time, {(uint16_t)random(), (uint16_t)random(), (uint16_t)random()}});
            if (n % 5 == 0) t.scales.push_back({time, {1 + k * 0.01f, 1, 1}});
        }
    }
    return tracks;
}

// The expanded skeleton chunk of `desc`; aborts the benchmark if it does not expand.
inline std::vector<uint8_t> MdlBenchSkeletonChunk(const MdlPackDesc& desc) {
    const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
    std::vector<uint8_t> chunk, cylinders;
    uint32_t flags, count;
    unsigned files;
    std::vector<std::u16string> names;
    if (!MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &chunk, u"bench", &flags, &count,
                           nullptr, &cylinders, &files, &names))
        abort();
    return chunk;
}
