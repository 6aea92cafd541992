// CpsDataTestSupport.h: what the data, cache and compositing tests share: the Error lines logged while a
// test runs, and the composite data file loaded from a description.
#pragma once

#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstImage.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/Data/CpsData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Collects the Error lines logged between its construction and its destruction.
class CCpsErrorLog {
public:
    CCpsErrorLog() {
        s_lines.clear();
        LogAddHandler(Collect);
    }
    ~CCpsErrorLog() { LogRemoveHandler(Collect); }
    CCpsErrorLog(const CCpsErrorLog&) = delete;
    CCpsErrorLog& operator=(const CCpsErrorLog&) = delete;

    // Lines that hold text.
    unsigned Count(const std::string& text) const {
        unsigned count = 0;
        for (const std::string& line : s_lines) count += line.find(text) != std::string::npos;
        return count;
    }
    const std::vector<std::string>& Lines() const { return s_lines; }

private:
    static unsigned Collect(unsigned severity, const wchar* text) {
        if (severity != LOG_ERROR) return 0;
        std::string line;
        for (; *text; ++text) line += (char)*text;
        s_lines.push_back(line);
        return 0;
    }
    static inline std::vector<std::string> s_lines;
};

// Loads desc's data file into the tables; the test fails when it does not load.
inline void CpsTestLoad(const PackCpsDesc& desc) {
    const std::vector<uint8_t> bytes = PackCpsDataFile(desc);
    ASSERT_TRUE(CpsDataLoadMemory(bytes.data(), (unsigned)bytes.size()));
}

// Rows of one constant table (chunk chunkId of the image) made the table in use: the placeholder rows with
// the 32-bit words a test sets; the placeholder rows come back at destruction.
class CCpsConstRows {
public:
    explicit CCpsConstRows(const ConstTable& table) : m_table(table) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        m_table.writePlaceholder(writer);
        m_placeholder.assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
        m_bytes = m_placeholder;
    }
    ~CCpsConstRows() { Commit(m_placeholder); }
    CCpsConstRows(const CCpsConstRows&) = delete;
    CCpsConstRows& operator=(const CCpsConstRows&) = delete;

    // Word index of record record (little-endian 32-bit words) becomes value.
    CCpsConstRows& Set(unsigned record, unsigned word, uint32_t value) {
        const size_t at = (size_t)record * m_table.recordBytes + 4 * word;
        EXPECT_LE(at + 4, m_bytes.size()) << m_table.name;
        if (at + 4 <= m_bytes.size())
            for (unsigned i = 0; i < 4; ++i) m_bytes[at + i] = (uint8_t)(value >> 8 * i);
        return *this;
    }
    void Load() { EXPECT_TRUE(Commit(m_bytes)) << m_table.name; }

    // The table of chunkId among list's.
    static const ConstTable& Find(ConstTableList list, uint32_t chunkId) {
        for (unsigned i = 0; i < list.count; ++i)
            if (list.tables[i].chunkId == chunkId) return list.tables[i];
        ADD_FAILURE() << "no table " << chunkId;
        return list.tables[0];
    }

private:
    bool Commit(const std::vector<uint8_t>& bytes) {
        ConstReader reader(bytes.data(), (unsigned)bytes.size());
        if (!m_table.read(reader)) return false;
        m_table.commit();
        return true;
    }
    const ConstTable& m_table;
    std::vector<uint8_t> m_placeholder;
    std::vector<uint8_t> m_bytes;
};
