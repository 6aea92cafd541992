// Partition.cpp: the cell grid of registered objects.
#include "Engine/Services/Partition.h"

#include <cmath>
#include <new>

using IPartition::Tag;

static bool MathIsPow2(unsigned value) {
    // Zero is ruled out first, since 0 & (0 - 1) is also 0 and would pass as a power of two.
    return value && !(value & (value - 1));
}

CPartition::~CPartition() {
    PartitionClear(this);
}

void CPartition::Create(const MathRect& world, unsigned chunkTilesXy) {
    if (!MathIsPow2(chunkTilesXy)) ASSERT_TEXT("MathIsPow2(chunkTilesXy)");
    if (!(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY)) ASSERT_TEXT("chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    if (!(chunkTilesXy < (1u << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))))
        ASSERT_TEXT("chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    const float cellSize = (float)chunkTilesXy * PARTITION_TILE_UNITS;
    // Must run before m_dims and m_cells change: RemoveAll walks the old grid to take every
    // registered object's tags out of it.
    if (m_created) RemoveAll();
    m_world = world;
    const float across = roundf((world.x1 - world.x0) / cellSize);
    const float down = roundf((world.y1 - world.y0) / cellSize);
    // At most 255 cells a side, because entries keep their exclusive end cell in a byte. Written
    // as a negated range so that a NaN fails as well.
    if (!(across >= 0 && across < 256)) ASSERT_TEXT("m_dims.x < 256");
    if (!(down >= 0 && down < 256)) ASSERT_TEXT("m_dims.y < 256");
    m_dims[0] = (unsigned)across;
    m_dims[1] = (unsigned)down;
    m_invCellSize = 1.0f / cellSize;
    // The active area starts as the whole grid; Query clips to it.
    m_active = {0, 0, m_dims[0], m_dims[1]};
    delete[] m_cells;
    m_cells = new PartitionCell[m_dims[0] * m_dims[1]];
    for (unsigned r = 0; r < m_dims[1]; ++r)
        for (unsigned c = 0; c < m_dims[0]; ++c) {
            PartitionCell& cell = m_cells[r * m_dims[0] + c];
            cell.x0 = world.x0 + (float)c * cellSize;
            cell.x1 = cell.x0 + cellSize;
            // Rows count down from the top edge: row 0 touches world.y1 and y falls as r grows,
            // whereas columns grow with x. GetCellRect makes the same flip.
            cell.y1 = world.y1 - (float)r * cellSize;
            cell.y0 = cell.y1 - cellSize;
        }
    m_created = 1;
}

// Why: a world that is not a whole number of cells could give a cell index past the grid; the world beyond
// the last cell belongs to the last cell, so every cell coordinate stays within the cells that exist.
static unsigned ClampCell(float value, unsigned dim) {
    // The negated comparison sends NaN to 0 too. The result may equal dim, which is right for an
    // exclusive end but not for a first cell.
    if (!(value > 0)) return 0;
    return value < (float)dim ? (unsigned)value : dim;
}
static unsigned ClampFirstCell(float value, unsigned dim) {
    const unsigned cell = ClampCell(value, dim);
    return cell < dim ? cell : (dim ? dim - 1 : 0);
}

// Gives a half-open range of cells, all zero when the rectangle misses the world or only touches
// its edge. The upper y edge yields the first row: with 10-unit cells and world.y1 at 100, y from
// 72 to 85 gives floor(1.5) = 1 and ceil(2.8) = 3, so rows 1 and 2.
PartitionCellRect CPartition::GetCellRect(const MathRect& rect) const {
    const float ix0 = fmaxf(rect.x0, m_world.x0), iy0 = fmaxf(rect.y0, m_world.y0);
    const float ix1 = fminf(rect.x1, m_world.x1), iy1 = fminf(rect.y1, m_world.y1);
    if (!(ix1 > ix0) || !(iy1 > iy0)) return {0, 0, 0, 0};
    PartitionCellRect cells = {
        ClampFirstCell(floorf((ix0 - m_world.x0) * m_invCellSize), m_dims[0]),
        ClampFirstCell(floorf((m_world.y1 - iy1) * m_invCellSize), m_dims[1]),
        ClampCell(ceilf((ix1 - m_world.x0) * m_invCellSize), m_dims[0]),
        ClampCell(ceilf((m_world.y1 - iy0) * m_invCellSize), m_dims[1]),
    };
    return cells;
}

PartitionCell* CPartition::GetCell(unsigned x, unsigned y) const {
    ASSERT(x < m_dims[0] && y < m_dims[1]);
    return &m_cells[y * m_dims[0] + x];
}

static bool IsEmpty(const PartitionCellRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

static PartitionCellRect EntryRect(const PartitionEntry* entry) {
    return {entry->rect[0], entry->rect[1], entry->rect[2], entry->rect[3]};
}

// Makes one tag per cell and links it into two lists, the entry's and the cell's, so that removal
// can start from the object and a query from the cell. The caller stores the new rectangle in the
// entry.
void CPartition::AddTags(void* object, PartitionEntry* entry, const PartitionCellRect& rect) {
    for (unsigned y = rect.y0; y < rect.y1; ++y)
        for (unsigned x = rect.x0; x < rect.x1; ++x) {
            Tag* tag = new (m_tags.New()) Tag{object, (uint8_t)x, (uint8_t)y, {}, {}};
            entry->tags.LinkTail(tag);
            GetCell(x, y)->tags.LinkTail(tag);
        }
}

void CPartition::RemoveTags(PartitionEntry* entry, const PartitionCellRect& rect) {
    for (Tag* tag = entry->tags.Head(); tag;) {
        // Read before the tag can be destroyed, as its links are gone afterwards.
        Tag* next = entry->tags.Next(tag);
        if (tag->x >= rect.x0 && tag->x < rect.x1 && tag->y >= rect.y0 && tag->y < rect.y1) {
            tag->~Tag(); // unlinks it from both lists
            m_tags.Delete(tag);
        }
        tag = next;
    }
}

void CPartition::Unregister(PartitionEntry* entry) {
    // Ends because the destructor unlinks the head from the entry's list, so each pass sees a new
    // head.
    while (Tag* tag = entry->tags.Head()) {
        tag->~Tag();
        m_tags.Delete(tag);
    }
    // An all-zero rectangle counts as empty, so the next InsertRect finds no old cells and simply
    // adds tags.
    for (uint8_t& v : entry->rect) v = 0;
    entry->words[0] = entry->words[1] = 0xFFFFFFFF;
}

// Registers an object or moves it, touching as few tags as it can. An object that has left the
// world is removed, and one still covering the same cells costs nothing.
void CPartition::InsertRect(void* object, const MathRect& rect) {
    ASSERT(m_created);
    PartitionEntry* entry = EntryOf(object);
    const PartitionCellRect n = GetCellRect(rect);
    if (IsEmpty(n)) {
        Remove(object);
        return;
    }
    const PartitionCellRect o = EntryRect(entry);
    if (n.x0 == o.x0 && n.y0 == o.y0 && n.x1 == o.x1 && n.y1 == o.y1) return;
    const PartitionCellRect i = {o.x0 > n.x0 ? o.x0 : n.x0, o.y0 > n.y0 ? o.y0 : n.y0,
                                 o.x1 < n.x1 ? o.x1 : n.x1, o.y1 < n.y1 ? o.y1 : n.y1};
    const bool sameAsOld = i.x0 == o.x0 && i.y0 == o.y0 && i.x1 == o.x1 && i.y1 == o.y1;
    // With no overlap, or when the new range contains the whole old one, all tags are rebuilt. A
    // first insertion comes here too, since its old range is empty. Rebuilding puts the object at
    // the tail of the cells it keeps.
    if (IsEmpty(i) || sameAsOld) {
        if (!IsEmpty(o)) RemoveTags(entry, o);
        AddTags(object, entry, n);
    } else {
        // Only the cells left and the cells entered change: the rows and columns outside the overlap.
        for (Tag* tag = entry->tags.Head(); tag;) {
            Tag* next = entry->tags.Next(tag);
            const bool inOverlap = tag->x >= i.x0 && tag->x < i.x1 && tag->y >= i.y0 && tag->y < i.y1;
            if (!inOverlap) {
                tag->~Tag();
                m_tags.Delete(tag);
            }
            tag = next;
        }
        for (unsigned y = n.y0; y < n.y1; ++y)
            for (unsigned x = n.x0; x < n.x1; ++x) {
                // Overlap cells still hold their tags; adding again would list the object twice.
                // Moving from columns 2 to 4 to columns 3 to 5 over three rows frees three tags,
                // keeps six and adds three.
                if (x >= i.x0 && x < i.x1 && y >= i.y0 && y < i.y1) continue;
                Tag* tag = new (m_tags.New()) Tag{object, (uint8_t)x, (uint8_t)y, {}, {}};
                entry->tags.LinkTail(tag);
                GetCell(x, y)->tags.LinkTail(tag);
            }
    }
    // The stored range must match the tags exactly, because the next InsertRect decides from it
    // alone what to keep, drop or add.
    entry->rect[0] = (uint8_t)n.x0;
    entry->rect[1] = (uint8_t)n.y0;
    entry->rect[2] = (uint8_t)n.x1;
    entry->rect[3] = (uint8_t)n.y1;
}

void CPartition::InsertCircle(void* object, MathVec2 centre, float radius) {
    // Registers the bounding square, so the object can also be listed in corner cells that the
    // circle itself doesn't reach.
    InsertRect(object, {centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius});
}

void CPartition::Remove(void* object) {
    ASSERT(m_created);
    Unregister(EntryOf(object));
}

void CPartition::RemoveAll() {
    if (!m_created) return;
    // Unregister drops the object's tags from every cell, including this head, so the inner loop
    // ends and later cells no longer list that object. The entries must still exist, as they are
    // written to.
    for (unsigned i = 0; i < m_dims[0] * m_dims[1]; ++i)
        while (Tag* tag = m_cells[i].tags.Head()) Unregister(EntryOf(tag->object));
}

// Collects pointers to the occupied cells, row by row, not the objects: one that spans several
// cells is met once in each. The pointers last only until Create or PartitionClear frees the
// cells.
void CPartition::Query(const PartitionCellRect& rect) {
    ASSERT(m_created);
    const PartitionCellRect r = {
        rect.x0 > m_active.x0 ? rect.x0 : m_active.x0, rect.y0 > m_active.y0 ? rect.y0 : m_active.y0,
        rect.x1 < m_active.x1 ? rect.x1 : m_active.x1, rect.y1 < m_active.y1 ? rect.y1 : m_active.y1};
    // Why: callers read the result after every query; an empty rectangle must not leave the last one.
    m_result.Trim(0);
    if (IsEmpty(r)) return;
    for (unsigned y = r.y0; y < r.y1; ++y)
        for (unsigned x = r.x0; x < r.x1; ++x) {
            PartitionCell* cell = GetCell(x, y);
            if (!cell->tags.Empty()) m_result.Add(cell);
        }
}

void PartitionClear(CPartition* partition) {
    // Has to come first: it needs the cells and the live tags, which are released below.
    partition->RemoveAll();
    partition->m_result.Clear();
    partition->m_tags.Clear();
    delete[] partition->m_cells;
    partition->m_cells = nullptr;
    partition->m_dims[0] = partition->m_dims[1] = 0;
    partition->m_created = 0;
}

PartitionCellRect PartitionCellsToVisBits(const PartitionCellRect& cells, unsigned cameraX, unsigned cameraY,
                                          unsigned level) {
    ASSERT(level < MAP_VIS_MIP_LEVELS);
    // One block is 2^s cells wide, and each level halves it.
    const int s = 4 - (int)level;
    const int m = (1 << s) - 1;
    auto start = [&](unsigned c, unsigned camera) {
        // The place within the block is kept, and the block is counted from 12 blocks before the
        // camera's. At level 2 (s = 2), cell 13 with camera 5 gives 1 + (3 - 5 + 12) * 4 = 41. It
        // multiplies rather than shifts because the block difference can be negative.
        const int bit = ((int)c & m) + ((((int)c >> s) - (int)camera + 12) * (1 << s));
        return bit < 0 ? 0 : bit;
    };
    const int bx0 = start(cells.x0, cameraX), by0 = start(cells.y0, cameraY);
    return {(unsigned)bx0, (unsigned)by0, (unsigned)((int)cells.x1 + bx0 - (int)cells.x0),
            (unsigned)((int)cells.y1 + by0 - (int)cells.y0)};
}
