// PathFormat.h: the stored path data's tags, magic and record sizes, shared by its reader and its writers.
// All values little-endian, floats 32-bit.
#pragma once

#include <cstdint>

constexpr uint32_t PATH_DATA_MAGIC = 0xEEFE704C;
constexpr uint32_t PATH_DATA_VERSION = 12;
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF; // refused by the import

constexpr unsigned PATH_STRIP_HEADER_BYTES = 9;  // magic, version byte, sequence
constexpr unsigned PATH_BLOAT_HEADER_BYTES = 12; // magic, version, sequence

enum EPathChunk : unsigned {
    PATH_CHUNK_SOURCE_POINTS = 7,
    PATH_CHUNK_MAPS = 8,
    PATH_CHUNK_PROPS = 12,
    PATH_CHUNK_OBSTACLES = 13,
    PATH_CHUNK_CHECKSUM = 14,
    PATH_CHUNK_END = 255,
};

// The ten sub-chunks of one plane inside PATH_CHUNK_MAPS, stored in the order of PATH_PLANE_CHUNK_ORDER.
enum EPathPlaneChunk : unsigned {
    PATH_CHUNK_MAP_HEADER = 0,
    PATH_CHUNK_VERTICES = 1,
    PATH_CHUNK_TRAPEZOIDS = 2,
    PATH_CHUNK_ROOT = 3,
    PATH_CHUNK_X_NODES = 4,
    PATH_CHUNK_Y_NODES = 5,
    PATH_CHUNK_SINK_NODES = 6,
    PATH_CHUNK_PORTALS = 9,
    PATH_CHUNK_PORTAL_TRAPEZOIDS = 10,
    PATH_CHUNK_POINTS = 11,
};
constexpr unsigned PATH_PLANE_CHUNKS = 10;

// The plane header's eight counts, in stored order.
enum EPathPlaneCount : unsigned {
    PATH_COUNT_POINTS,
    PATH_COUNT_VERTICES,
    PATH_COUNT_TRAPEZOIDS,
    PATH_COUNT_X_NODES,
    PATH_COUNT_Y_NODES,
    PATH_COUNT_SINK_NODES,
    PATH_COUNT_PORTALS,
    PATH_COUNT_PORTAL_TRAPEZOIDS,
    PATH_PLANE_COUNTS,
};

constexpr unsigned PATH_POINT_BYTES = 8;
constexpr unsigned PATH_TRAPEZOID_BYTES = 44;
constexpr unsigned PATH_X_NODE_BYTES = 16;
constexpr unsigned PATH_Y_NODE_BYTES = 12;
constexpr unsigned PATH_SINK_NODE_BYTES = 4;
constexpr unsigned PATH_PORTAL_TRAPEZOID_BYTES = 4;
constexpr unsigned PATH_PORTAL_BYTES = 9;
constexpr unsigned PATH_OBSTACLE_CELL_BYTES = 3;
constexpr unsigned PATH_OBSTACLE_CIRCLE_BYTES = 12;

// Node references of X and Y nodes: one index space per plane.
constexpr uint32_t FIRST_X_NODE_INDEX = 0;
constexpr uint32_t FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;
constexpr uint32_t PATH_NODE_NONE = 0xFFFFFFFF;
constexpr int32_t PATH_TRAPEZOID_NONE = -1;
