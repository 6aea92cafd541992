// FrameFormTest.cpp: forms read from files and registered from code: where their controls go by their
// letters, contain scaling, the screen letter, minimum and design sizes, names and keys whose hashes
// collide, numbers beyond 16 bits, a full control table, unreadable files, and a whole dialog laid out at
// three screen sizes and three UI scales.
#include "Engine/Frame/Tests/FrameGeomFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Records every log line at severity Error while it lives.
class CErrorLog {
public:
    CErrorLog() {
        Store().clear();
        LogAddHandler(Record);
    }
    ~CErrorLog() { LogRemoveHandler(Record); }
    const std::vector<std::u16string>& Lines() const { return Store(); }

private:
    static std::vector<std::u16string>& Store() {
        static std::vector<std::u16string> s_lines;
        return s_lines;
    }
    static unsigned Record(unsigned severity, const wchar* text) {
        if (severity == LOG_ERROR) Store().push_back(text);
        return 0;
    }
};

class FrameForm : public FrameGeom {
public:
    void SetUp() override {
        FrameGeom::SetUp();
        char folder[] = "/tmp/FrameFormTest.XXXXXX";
        if (mkdtemp(folder)) m_folder = folder;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        FrameGeom::TearDown();
    }
    // Writes text (UTF-8, as the content tools write it) to a form file and loads it.
    unsigned Load(const std::string& text) {
        const std::string path = m_folder + "/Forms.ini";
        std::ofstream(path, std::ios::binary) << text;
        return FrameLoadFormFile(Wide(path).c_str());
    }
    static std::u16string Wide(const std::string& ascii) {
        return std::u16string(ascii.begin(), ascii.end());
    }
    // A child of parent named name.
    uint32_t Named(uint32_t parent, const char* name) { return Create(parent, 0, 0, Wide(name).c_str()); }
    static bool Logged(const CErrorLog& log, const std::u16string& text) {
        for (const std::u16string& line : log.Lines())
            if (line == text) return true;
        return false;
    }

    std::string m_folder;
};

} // namespace

TEST_F(FrameForm, ControlsAreAnchoredByTheirLetters) {
    ASSERT_EQ(Load("[Dlg]\n"
                   "DefSize=100,100\n"
                   "Stretch=10,0,80,20,LRT\n"
                   "Right=70,30,20,20,rt\n"
                   "Centre=0,0,40,20,HV\n"
                   "Free=20,30,40,20\n"
                   "Small=0,0,10,10,LT,50,40\n"),
              1u);
    const uint32_t parent = Create();
    FrameSetRect(parent, {0, 0}, {300, 200});
    const uint32_t stretch = Named(parent, "Stretch");
    const uint32_t right = Named(parent, "right"); // names match without case
    const uint32_t centre = Named(parent, "Centre");
    const uint32_t free = Named(parent, "Free");
    const uint32_t small = Named(parent, "Small");
    FrameSetSize(right, {30, 20}); // wider than its design: its right edge stays 10 from the parent's
    FrameApplyForm(parent, u"DLG");
    Layout();
    EXPECT_EQ(Window(stretch), "10,180,290,200"); // 80 + 300 - 100 wide
    EXPECT_EQ(Window(right), "260,150,290,170");  // x = 300 + (70 + 20 - 100) - 30
    EXPECT_EQ(Window(centre), "130,90,170,110");
    EXPECT_EQ(Window(free), "120,100,160,120"); // where the design puts it from the form's centre
    EXPECT_EQ(Window(small), "0,160,50,200");   // raised to its minimum size
    FrameIntSize minSize;
    FrameGetMinSize(&minSize, small);
    EXPECT_EQ(minSize.x, 50);
    EXPECT_EQ(minSize.y, 40);
    // The form follows the parent's size on every layout.
    FrameSetSize(parent, {400, 200});
    Layout();
    EXPECT_EQ(Window(stretch), "10,180,390,200");
    EXPECT_EQ(Window(right), "360,150,390,170");
    // Its own design size is what the parent measures when nothing else answers.
    MathVec2 size;
    FrameGetPreferredSize(&size, parent);
    EXPECT_EQ(size.x, 100);
    EXPECT_EQ(size.y, 100);
}

TEST_F(FrameForm, AContainFormScalesAndCentres) {
    ASSERT_EQ(
        Load("[Scaled]\nDefSize=400,300\nScaleMode=Contain\nTop=0,0,100,50,LT\nCorner=300,250,100,50\n"), 1u);
    const uint32_t parent = Create();
    FrameSetRect(parent, {0, 0}, {200, 300});
    const uint32_t top = Named(parent, "Top");
    const uint32_t corner = Named(parent, "Corner");
    FrameApplyForm(parent, u"Scaled");
    Layout();
    // A scale of 0.5, the 150 units of height left over split above and below.
    EXPECT_EQ(Window(top), "0,200,50,225");
    EXPECT_EQ(Window(corner), "150,75,200,100");
    // At the design size nothing is scaled.
    FrameSetSize(parent, {400, 300});
    Layout();
    EXPECT_EQ(Window(top), "0,250,100,300");
}

TEST_F(FrameForm, TheScreenLetterPlacesAgainstTheScreen) {
    ASSERT_EQ(Load("[Panel]\nDefSize=300,200\nAbs=10,20,30,40,LTS\n"), 1u);
    const uint32_t parent = Create();
    FrameSetRect(parent, {100, 100}, {300, 200});
    const uint32_t abs = Named(parent, "Abs");
    FrameApplyForm(parent, u"Panel");
    Layout();
    EXPECT_EQ(Window(abs), "10,708,40,748"); // 10 from the screen's left, 20 from its top
}

TEST_F(FrameForm, FormsRegisteredFromCodeMatchChildCodes) {
    const uint32_t parent = Create();
    FrameSetRect(parent, {0, 0}, {300, 200});
    const uint32_t first = Create(parent, 0, 7);
    const uint32_t second = Create(parent, 0, 8);
    const FrameFormControl controls[] = {
        {7, 10, 20, 50, 30, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
        {8, 0x10000 + 5, 0, 40, 10, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0}, // the low 16 bits: x = 5
    };
    FrameRegisterForm(parent, u"Coded", {100, 100}, 2, controls);
    Layout();
    EXPECT_EQ(Window(first), "10,150,60,180");
    EXPECT_EQ(Window(second), "5,190,45,200");
    // A second registration under the same name keeps the first form, and applies it.
    const uint32_t other = Create();
    FrameSetRect(other, {500, 0}, {300, 200});
    const uint32_t third = Create(other, 0, 7);
    const FrameFormControl changed[] = {{7, 0, 0, 1, 1, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0}};
    FrameRegisterForm(other, u"coded", {100, 100}, 1, changed);
    Layout();
    EXPECT_EQ(Window(third), "510,150,560,180");
}

TEST_F(FrameForm, CollidingNamesAndKeysAreLoggedAndLeftOut) {
    CErrorLog log;
    // "Form27854" and "Form73037" hash alike, as do "Key166082" and "Key168062".
    ASSERT_EQ(Load("[Form27854]\nDefSize=100,100\nKey166082=1,2,10,10,LT\nKey168062=3,4,20,20,LT\n"
                   "[Form73037]\nDefSize=50,50\nOther=0,0,5,5,LT\n"),
              1u);
    EXPECT_TRUE(Logged(log, u"Frame: Form 'Form73037' hashes to same value as an existing form."));
    EXPECT_TRUE(Logged(log, u"Frame: Control key 'Key168062' in form 'Form27854' hashes to the same value as "
                            u"another key in the same section."));
    const uint32_t parent = Create();
    FrameSetRect(parent, {0, 0}, {100, 100});
    const uint32_t kept = Named(parent, "Key166082");
    const uint32_t other = Named(parent, "Other");
    FrameApplyForm(parent, u"Form73037"); // the same hash: the first form
    Layout();
    EXPECT_EQ(Window(kept), "1,88,11,98");
    EXPECT_EQ(FrameFromId(other)->form.m_ctlSpec, -1);
}

TEST_F(FrameForm, OutsideValuesAreKeptWithinTheirBitsAndLogged) {
    CErrorLog log;
    ASSERT_EQ(Load("[Wide]\nDefSize=70000,100\nFar=70000,-40000,100000,10,LT\n"
                   "[Unsized]\nScaleMode=contain\nKid=5,5,10,10,T\n"),
              1u);
    EXPECT_TRUE(Logged(
        log, u"Frame: Value 70000 of 'DefSize' in form 'Wide' does not fit in 16 bits; 65535 is used."));
    EXPECT_TRUE(
        Logged(log, u"Frame: Value 70000 of 'Far' in form 'Wide' does not fit in 16 bits; 32767 is used."));
    EXPECT_TRUE(
        Logged(log, u"Frame: Value -40000 of 'Far' in form 'Wide' does not fit in 16 bits; -32768 is used."));
    EXPECT_TRUE(
        Logged(log, u"Frame: Form 'Unsized' scales to contain but has no 'DefSize'; it is not scaled."));
    EXPECT_TRUE(Logged(log, u"Control 'Kid' in form 'Unsized' requires a non-zero 'DefSize' width value"));
    EXPECT_FALSE(Logged(log, u"Control 'Kid' in form 'Unsized' requires a non-zero 'DefSize' height value"));

    const uint32_t parent = Create();
    FrameSetRect(parent, {0, 0}, {300, 200});
    const uint32_t far = Named(parent, "Far");
    FrameApplyForm(parent, u"Wide");
    const uint32_t unsized = Create();
    FrameSetRect(unsized, {400, 0}, {300, 200});
    const uint32_t kid = Named(unsized, "Kid");
    FrameApplyForm(unsized, u"Unsized");
    Layout();
    EXPECT_EQ(Window(far), "32767,32958,98302,32968");
    // Laid out unscaled: 5 + 150 - 0 - 5 + 5 from the left, a design of 0 x 0.
    EXPECT_EQ(Window(kid), "555,185,565,195");
    for (uint32_t frame : {far, kid}) {
        const MathRect& r = Rect(frame).m_windowRect;
        EXPECT_TRUE(std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1));
    }
}

TEST_F(FrameForm, AFullControlTableRefusesMore) {
    std::vector<FrameFormControl> many(0xFFFF - 3, FrameFormControl{1000, 0, 0, 1, 1, 0, 0, 0});
    FrameRegisterForm(0, u"Filler", {10, 10}, (unsigned)many.size(), many.data());
    CErrorLog log;
    ASSERT_EQ(Load("[Late]\nDefSize=100,100\nA=0,0,1,1,LT\nB=0,0,1,1,LT\nC=0,0,1,1,LT\nD=0,0,1,1,LT\n"
                   "E=0,0,1,1,LT\n"),
              1u);
    EXPECT_TRUE(Logged(log, u"Frame: Form 'Late' goes past 65535 controls; 2 of its controls are left out."));
    const uint32_t parent = Create();
    const uint32_t c = Named(parent, "C");
    const uint32_t d = Named(parent, "D");
    FrameApplyForm(parent, u"Late");
    EXPECT_EQ(FrameFromId(c)->form.m_ctlSpec, 0xFFFF - 1);
    EXPECT_EQ(FrameFromId(d)->form.m_ctlSpec, -1);
}

TEST_F(FrameForm, AnUnreadableFileChangesNothing) {
    CErrorLog log;
    const std::u16string path = Wide(m_folder + "/Absent.ini");
    // Named in the program's inner (Windows) form, shown in the system's.
    std::u16string inner = path;
    std::replace(inner.begin(), inner.end(), u'/', u'\\');
    EXPECT_EQ(FrameLoadFormFile(inner.c_str()), 0u);
    EXPECT_TRUE(Logged(log, u"Frame: Failed to load form file " + path));
    // Text that is no profile adds nothing either.
    EXPECT_EQ(Load(std::string("\x00\x01\x02[x]", 6)), 1u);
    const uint32_t parent = Create();
    const uint32_t child = Named(parent, "x");
    FrameApplyForm(parent, u"x");
    EXPECT_EQ(FrameFromId(child)->form.m_ctlSpec, -1);
    FrameIntSize screen;
    EXPECT_EQ(FrameGetScreenDesignSize(&screen)->x, 0);
    ASSERT_EQ(Load("[screen]\nDefSize=1024,768\n"), 1u);
    EXPECT_EQ(FrameGetScreenDesignSize(&screen)->y, 768);
}

namespace {

struct DialogCase {
    uint32_t width, height; // the window in pixels
    int32_t uiStep;         // -1: 0.9; 0: 1; 1: 1.25 (15 / 12 pixel base fonts)
    const char* dialog;     // a stretching dialog in a screen form
    const char* body;       // its stretching body
    const char* ok;         // its button at the bottom right
    const char* map;        // a corner of a contain form over the whole screen
};
// Worked out from the placement rules by hand (a separate model), not from this code.
const DialogCase DIALOG_CASES[] = {
    {640, 480, -1, "100,80.0001,780,580", "110,120,770,550", "600,90.0001,680,114", "660,440,880,660"},
    {640, 480, 0, "100,80,692,514", "110,120,682,484", "512,90,592,114", "594,396,792,594"},
    {640, 480, 1, "100,80.2,534,395.2", "110,120.2,524,365.2", "354,90.2,434,114.2", "475,317.2,633,475.2"},
    {1024, 768, -1, "100,80.3334,1038,773.333", "110,120.333,1028,743.333", "858,90.3334,938,114.333",
     "853,569.333,1137,853.333"},
    {1024, 768, 0, "100,80,924,688", "110,120,914,658", "744,90,824,114", "768,512,1024,768"},
    {1024, 768, 1, "100,80.4,719,534.4", "110,120.4,709,504.4", "539,90.4,619,114.4", "614,410.4,818,614.4"},
    {1920, 1080, -1, "100,80,2033,1120", "110,120,2023,1090", "1853,90,1933,114", "1466,800,1866,1200"},
    {1920, 1080, 0, "100,80,1820,1000", "110,120,1810,970", "1640,90,1720,114", "1320,720,1680,1080"},
    {1920, 1080, 1, "100,80,1436,784", "110,120,1426,754", "1256,90,1336,114", "1056,576,1344,864"},
};

} // namespace

TEST_F(FrameForm, ADialogAtThreeScreensAndThreeScales) {
    static const wchar* const NAMES[1] = {u"Glyphs"};
    static const FrameFontRange RANGES[1] = {{0x20, 0x7e}};
    FrameFontRegister(0, 0, 0, 0, {6, 12}, 1, NAMES, RANGES, 0);
    FrameFontRegister(0, 1, 0, 0, {8, 15}, 1, NAMES, RANGES, 0);
    ASSERT_EQ(Load("[Layout]\nDefSize=800,600\nDialog=100,80,600,440,LRTB,300,200\n"
                   "[Dialog]\nDefSize=600,440\nTitle=0,0,600,24,LRT\nBody=10,30,580,370,LRTB\n"
                   "Help=10,406,80,24,LB\nOk=420,406,80,24,RB\nCancel=510,406,80,24,RB\n"
                   "[Hud]\nDefSize=800,600\nScaleMode=contain\nMap=600,0,200,200\nBar=200,560,400,40\n"),
              1u);
    const uint32_t screen = Create(0, FRAME_STYLE_FILL_PARENT);
    const uint32_t dialog = Named(screen, "Dialog");
    for (const char* name : {"Title", "Help", "Cancel"}) Named(dialog, name);
    const uint32_t body = Named(dialog, "Body");
    const uint32_t ok = Named(dialog, "Ok");
    FrameApplyForm(screen, u"Layout");
    FrameApplyForm(dialog, u"Dialog");
    const uint32_t hud = Create(0, FRAME_STYLE_FILL_PARENT);
    const uint32_t map = Named(hud, "Map");
    Named(hud, "Bar");
    FrameApplyForm(hud, u"Hud");
    for (const DialogCase& c : DIALOG_CASES) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " step " +
                     std::to_string(c.uiStep));
        OpenWindow(c.width, c.height);
        FrameSetUiScale(c.uiStep);
        Layout();
        EXPECT_EQ(Window(dialog), c.dialog);
        EXPECT_EQ(Window(body), c.body);
        EXPECT_EQ(Window(ok), c.ok);
        EXPECT_EQ(Window(map), c.map);
    }
}
