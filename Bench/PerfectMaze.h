// PerfectMaze.h: the walls of an n x n perfect maze (a depth-first spanning tree of its cells), which the
// path benchmarks build their maps from.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// east[c]: a wall east of cell c = x + n y; north[c]: a wall north of it. The draws come from random, so a
// seeded generator gives the same maze every run.
struct PerfectMaze {
    std::vector<uint8_t> east, north;
};

inline PerfectMaze MakePerfectMaze(unsigned n, std::mt19937& random) {
    PerfectMaze maze = {std::vector<uint8_t>(n * n, 1), std::vector<uint8_t>(n * n, 1)};
    std::vector<uint8_t> seen(n * n, 0);
    std::vector<unsigned> stack = {0};
    seen[0] = 1;
    while (!stack.empty()) {
        const unsigned c = stack.back(), x = c % n, y = c / n;
        unsigned next[4], count = 0;
        if (x + 1 < n && !seen[c + 1]) next[count++] = c + 1;
        if (x > 0 && !seen[c - 1]) next[count++] = c - 1;
        if (y + 1 < n && !seen[c + n]) next[count++] = c + n;
        if (y > 0 && !seen[c - n]) next[count++] = c - n;
        if (!count) {
            stack.pop_back();
            continue;
        }
        const unsigned d = next[random() % count];
        if (d == c + 1) maze.east[c] = 0;
        if (d + 1 == c) maze.east[d] = 0;
        if (d == c + n) maze.north[c] = 0;
        if (d + n == c) maze.north[d] = 0;
        seen[d] = 1;
        stack.push_back(d);
    }
    return maze;
}
