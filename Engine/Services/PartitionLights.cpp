// PartitionLights.cpp: the partition light zones keep their attenuated omni lights in, registered with the
// graphics core at start-up. A light cannot embed the partition's entry (the core sits below these services),
// so each light in a partition gets a holder here that carries the entry and the last query's stamp.
#include "Engine/Gr/GrLightPartition.h"
#include "Engine/Services/Partition.h"

#include <unordered_map>

namespace {

struct Holder {
    PartitionEntry entry; // first: the partition finds it at entry offset 0
    void* object;
    uint32_t stamp;
};

struct LightPartition {
    CPartition partition;
    std::unordered_map<void*, Holder*> holders;
    uint32_t stamp = 0;
};

LightPartition* Of(void* partition) {
    return static_cast<LightPartition*>(partition);
}

void* Create(const MathRect& area, unsigned tileSize) {
    LightPartition* p = new LightPartition;
    p->partition.Create(area, tileSize);
    return p;
}

void RemoveAll(void* partition) {
    LightPartition* p = Of(partition);
    p->partition.RemoveAll();
    for (auto& [object, holder] : p->holders) delete holder;
    p->holders.clear();
}

void Destroy(void* partition) {
    RemoveAll(partition);
    delete Of(partition);
}

void InsertCircle(void* partition, void* object, MathVec2 centre, float radius) {
    LightPartition* p = Of(partition);
    Holder*& holder = p->holders[object];
    if (!holder) holder = new Holder{{}, object, p->stamp};
    p->partition.InsertCircle(holder, centre, radius);
}

void Remove(void* partition, void* object) {
    LightPartition* p = Of(partition);
    auto found = p->holders.find(object);
    if (found == p->holders.end()) return;
    p->partition.Remove(found->second);
    delete found->second;
    p->holders.erase(found);
}

void Query(void* partition, const MathRect& rect, TArray<void*>* out) {
    LightPartition* p = Of(partition);
    out->Trim(0);
    p->partition.Query(p->partition.GetCellRect(rect));
    // Why: an object over several cells is listed once, told apart by the query's stamp.
    ++p->stamp;
    const TArray<PartitionCell*>& cells = p->partition.Result();
    for (unsigned i = 0; i < cells.Count(); ++i) {
        for (IPartition::Tag* tag = cells[i]->tags.Head(); tag; tag = cells[i]->tags.Next(tag)) {
            Holder* holder = static_cast<Holder*>(tag->object);
            if (holder->stamp == p->stamp) continue;
            holder->stamp = p->stamp;
            out->Add(holder->object);
        }
    }
}

const GrLightPartitionProcs s_procs = {Create, Destroy, InsertCircle, Remove, RemoveAll, Query};

// Registered before the program's first call, so that every zone given bounds finds the partition.
struct Registration {
    Registration() { GrLightPartitionRegister(&s_procs); }
} s_registration;

} // namespace
