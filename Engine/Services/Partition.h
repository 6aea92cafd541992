// Partition.h: a grid of square cells over a world rectangle in which objects register the rectangle or
// circle they cover, each cell listing the objects over it; a query returns the non-empty cells of a cell
// rectangle. Rows count from the top of the world (its largest y) down. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/RtlMath.h"

constexpr unsigned MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr unsigned MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr unsigned MAP_VIS_MIP_LEVELS = 5;
constexpr float PARTITION_TILE_UNITS = 96.0f; // a terrain tile

// A rectangle of cells, x1 and y1 exclusive.
struct PartitionCellRect {
    unsigned x0, y0, x1, y1;
};

namespace IPartition {
// One object's presence in one cell, linked into both the object's and the cell's lists.
struct Tag {
    void* object;
    uint8_t x, y;
    TLink<Tag> objectLink;
    TLink<Tag> cellLink;
};
} // namespace IPartition

// Embedded in every object a partition holds, at the partition's entry offset.
struct PartitionEntry {
    LIST_DECLARE(IPartition::Tag, objectLink) tags;
    uint8_t rect[4] = {};   // cell rectangle x0, y0, x1, y1; all 0 while not registered
    uint32_t words[2] = {}; // set to 0xFFFFFFFF whenever the partition unregisters the object
};

struct PartitionCell {
    LIST_DECLARE(IPartition::Tag, cellLink) tags;
    float x0, y0, x1, y1;
};

class CPartition {
public:
    CPartition() = default;
    ~CPartition();
    CPartition(const CPartition&) = delete;
    CPartition& operator=(const CPartition&) = delete;

    // Cells of chunkTilesXy terrain tiles (a power of two from 2 to 32, asserted) over world; the cells
    // across and down must stay below 256 (asserted). Drops every registration first.
    void Create(const MathRect& world, unsigned chunkTilesXy);
    // The cells that rect covers within the world; (0, 0, 0, 0) when it misses the world.
    PartitionCellRect GetCellRect(const MathRect& rect) const;
    // Registers object (its entry at the entry offset) over the cells rect covers, or moves it there,
    // touching only the cells it leaves and enters; a rect outside the world unregisters it.
    void InsertRect(void* object, const MathRect& rect);
    void InsertCircle(void* object, MathVec2 centre, float radius);
    void Remove(void* object);
    void RemoveAll();
    // The non-empty cells of rect (clamped to the active cells), row by row, into Result(); an empty
    // clamped rect leaves the result empty.
    void Query(const PartitionCellRect& rect);
    const TArray<PartitionCell*>& Result() const { return m_result; }

    bool IsCreated() const { return m_created != 0; }
    unsigned DimX() const { return m_dims[0]; }
    unsigned DimY() const { return m_dims[1]; }
    PartitionCell* GetCell(unsigned x, unsigned y) const;
    PartitionEntry* EntryOf(void* object) const {
        return (PartitionEntry*)((uint8_t*)object + m_entryOffset);
    }

    unsigned m_entryOffset = 0; // where the registered objects embed their entry; set by the owner
    // Read by the owner's visibility query; the partition's own operations leave them alone.
    uint32_t m_queryCounter = 0, m_queryRadius = 0, m_visLevel = 0;

private:
    friend void PartitionClear(CPartition* partition);
    void AddTags(void* object, PartitionEntry* entry, const PartitionCellRect& rect);
    void RemoveTags(PartitionEntry* entry, const PartitionCellRect& rect);
    void Unregister(PartitionEntry* entry);

    uint32_t m_created = 0;
    unsigned m_dims[2] = {};
    float m_invCellSize = 0;
    PartitionCellRect m_active = {};
    MathRect m_world = {};
    PartitionCell* m_cells = nullptr; // m_dims[0] x m_dims[1], in row order
    TPool<IPartition::Tag> m_tags;
    TArray<PartitionCell*> m_result;
};

// Unregisters every object still registered (their entries are written, so they must still live), then frees
// the result, the tags and the cells; the partition is then as constructed. The destructor calls it.
void PartitionClear(CPartition* partition);

// The bits of the visibility window (25 chunks with the camera's chunk at 12) that a cell rectangle covers
// at level (0..4), from the camera's chunk.
PartitionCellRect PartitionCellsToVisBits(const PartitionCellRect& cells, unsigned cameraX, unsigned cameraY,
                                          unsigned level);
