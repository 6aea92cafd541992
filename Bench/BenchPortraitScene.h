// BenchPortraitScene.h: pregame models dressed on the composite fixture, each with its own render target and
// a card that shows the target on the screen, on a GL ES 3 device without a window, in a scratch archive. The
// portrait benchmarks render the models into their targets their own way and time Show(), which draws the
// cards and reads the screen back, so the rasteriser's work is in the figure.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/Tests/CpsFixtureColours.h"
#include "Vq/Ui/Char/UiChModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// One figure: its appearance word and where its card stands on the screen (-1..1 both ways).
struct BenchPortraitCard {
    uint32_t appearance;
    MathRect cell;
};

class CBenchPortraitScene {
public:
    // name labels the scratch folder and the messages; the screen is screenSize square, the targets
    // targetSize square, made with targetFlags.
    CBenchPortraitScene(const char* name, unsigned screenSize, unsigned targetSize, uint32_t targetFlags,
                        const std::vector<BenchPortraitCard>& figures) {
        std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        m_folder = pattern;
        const std::string path = m_folder + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        if (!m_archive) return;
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        if (!gl.Open(screenSize, screenSize)) return;
        std::string error;
        if (!CpsFixtureColours() || !PackCpsFixture(nullptr, &error) || !PackCpsModels(nullptr, &error)) {
            fprintf(stderr, "%s: %s\n", name, error.c_str());
            return;
        }
        PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
        if (!CpsStartup()) return;
        const GrImageDims dims = {targetSize, targetSize};
        const uint32_t op = 0, layer = 384;
        targets.reserve(figures.size()); // Why: each material is made from its target's place in the array
        for (size_t i = 0; i < figures.size(); ++i) {
            UiChModel* model = new UiChModel();
            model->IncRef();
            model->SetPlacement({0, 0, 0}, {0, 1, 0});
            model->SetAppearance(figures[i].appearance);
            model->SetItem(PACK_CPS_ID_ITEM_MASKED, 5 + (uint32_t)i, 3);
            models.push_back(model);
            targets.push_back(GrTextureCreateRenderTarget(&dims, targetFlags));
            m_materials.push_back(GrMaterialCreate(1, &targets.back(), &op, &layer, nullptr, nullptr, 384, 0));
            m_cards.push_back(GrBuildModelRect(&figures[i].cell, 0, 0, m_materials.back()));
        }
        CpsUpdatePending();
        for (UiChModel* model : models) model->Update(0, nullptr);
        ok = !models.empty() && models[0]->RenderCount() != 0 && ModelIsLoaded(models[0]->Model());
        if (!ok) fprintf(stderr, "%s: the portrait figures draw nothing\n", name);
    }
    ~CBenchPortraitScene() {
        for (UiChModel* model : models) model->DecRef();
        for (HGrModel card : m_cards) HandleCloseIfValid(card);
        for (HGrMaterial material : m_materials) HandleCloseIfValid(material);
        for (HGrTexture target : targets) HandleCloseIfValid(target);
        CpsShutdown();
        ModelShutdown();
        if (m_context) {
            PropContextSet(nullptr);
            PropContextDestroy(m_context);
        }
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        if (m_archive) HandleClose(m_archive);
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    CBenchPortraitScene(const CBenchPortraitScene&) = delete;
    CBenchPortraitScene& operator=(const CBenchPortraitScene&) = delete;

    // The cards' pictures on the screen, read back.
    void Show() {
        const MathRect screen = {-1, -1, 1, 1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &screen, 1);
        for (HGrModel card : m_cards) GrModelSetTransform(card, 0);
        gl.Clear(0xFF000000);
        gl.Draw((unsigned)m_cards.size(), m_cards.data());
        benchmark::DoNotOptimize(gl.Capture());
    }

    GlHeadless gl;
    std::vector<UiChModel*> models;
    std::vector<HGrTexture> targets;
    bool ok = false;

private:
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    std::string m_folder;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrModel> m_cards;
};
