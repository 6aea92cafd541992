// CpsFixtureTables.h: the table image a local run is served, as far as composite figures read it: the
// placeholder tables with the fixture's hair and skin colours and its composite texture layouts put in
// (Tools/Pack/PackCharStarter.h). In use while the object lives; the placeholder tables come back after.
// Programs that use it link ToolsPackUi.
#pragma once

#include "Base/Services/Riff.h"
#include "Tools/Pack/PackCharStarter.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstLoad.h"

#include <gtest/gtest.h>

class CCpsFixtureTables {
public:
    CCpsFixtureTables() {
        ConstImageWritePlaceholder(&m_placeholder);
        HRiff riff = RiffOpen(RIFF_CREATE_WRITE, m_placeholder.Count(), m_placeholder.Ptr());
        PackCharColourRows(riff);
        PackCharLayoutRows(riff);
        TArray<uint8_t> image;
        RiffWrite(riff, &image);
        HandleClose(riff);
        EXPECT_TRUE(ConstLoadTables(image.Count(), image.Ptr())) << "the fixture's rows fit their tables";
    }
    ~CCpsFixtureTables() { ConstLoadTables(m_placeholder.Count(), m_placeholder.Ptr()); }
    CCpsFixtureTables(const CCpsFixtureTables&) = delete;
    CCpsFixtureTables& operator=(const CCpsFixtureTables&) = delete;

private:
    TArray<uint8_t> m_placeholder;
};
