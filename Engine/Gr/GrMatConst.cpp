// GrMatConst.cpp: the named shader constants: one id per distinct name for the whole run, and the register
// count the shaders agree on.
#include "Engine/Gr/GrMaterial.h"

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

struct CMatConst {
    CHashLink m_link;
    uint32_t m_id;
    uint32_t m_registers;
    char m_name[1]; // the name runs on past the record's end, terminated
};

// Why: records are kept until exit, so ids stay valid wherever a back end cached them; the table is a
// function-local static so that a back end registering from its own static initialiser finds it ready.
struct CMatConstTable {
    CMatConstTable() { m_table.Initialize(offsetof(CMatConst, m_link), 8); }
    ~CMatConstTable() {
        while (CMatConst* record = m_table.Head()) {
            m_table.Unlink(record);
            MemFree(record);
        }
    }
    THashTable<CMatConst> m_table;
    uint32_t m_nextId = 0;
};

CMatConstTable& Table() {
    static CMatConstTable s_constants;
    return s_constants;
}

} // namespace

uint32_t GrMatConstGetId(const char* name, uint32_t registers) {
    ASSERT(name);
    CMatConstTable& table = Table();
    const uint32_t hash = StrHash(name);
    for (CMatConst* record = table.m_table.FindHash(hash); record;
         record = table.m_table.FindHashNext(record)) {
        if (StrCmp(record->m_name, name)) continue;
        if (record->m_registers != registers) {
            LogMsg(LOG_ERROR, "Constant %s already specified as %u registers not %u.", name,
                   record->m_registers, registers);
            if (registers < record->m_registers) record->m_registers = registers;
        }
        return record->m_id;
    }
    const unsigned length = StrLen(name);
    CMatConst* record = (CMatConst*)MEM_ALLOC((unsigned)offsetof(CMatConst, m_name) + length + 1);
    new (&record->m_link) CHashLink();
    record->m_id = table.m_nextId++;
    record->m_registers = registers;
    memcpy(record->m_name, name, length + 1);
    table.m_table.Add(record, hash);
    return record->m_id;
}

uint32_t GrMatConstFind(const char* name) {
    return GrMatConstGetId(name, 1);
}

const char* GrMatConstGetName(uint32_t id) {
    const CMatConstTable& table = Table();
    for (const CMatConst* record = table.m_table.Head(); record; record = table.m_table.Next(record))
        if (record->m_id == id) return record->m_name;
    return "";
}
