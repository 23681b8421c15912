// The texture combiner: how images are laid out on pages, when pages are shared, the image cache, the
// materials a configuration gets, what is given back, and the pages it saves.

#include "tests/effects/ParticleTestSupport.h"

#include "effects/PS_Exception.h"

#include "G_Image.h"
#include "P_Map.h"
#include "P_Material.h"

#include <filesystem>

namespace {
using namespace particletest;

// Loads small particle files and inspects what the texture combiner made of them: the entry of
// each image, the page it lies on, and the group of images packed together. A load reads the
// cells, finds or packs their entries, and gives the configuration material records that point to
// a page's material and hold the entry's rectangle. Entries and pages count their references, so
// dropping a system gives its share back. The groups, pages and image cache are shared by the
// systems of a test, which makes the order of loads part of what several tests check.
class PSTextureCombinerTest : public ParticleTest
{
protected:
    static const PS_CombinedTexture& entryOf(const PS_ParticleSystem& system, int emission = 0, int cell = 0)
    {
        // Cells keep their order from the file here, even though the page places them by width, so
        // a test can name an image by its position in the description.
        return *system.getConfiguration()->system.getEmission(emission).particle->variants[0].entries[std::size_t(
            cell)];
    }
    // The entry's rectangle in pixels of its page.
    static std::vector<int> pixelsOf(const PS_CombinedTexture& entry)
    {
        // Entries hold their rectangle as fractions of the page. Adding a half before the cast
        // rounds to the nearest pixel; without it a product such as 19.9999 would be cut to 19.
        const float w = float(entry.page->width), h = float(entry.page->height);
        return {int(entry.left * w + 0.5f), int(entry.top * h + 0.5f), int(entry.width * w + 0.5f),
                int(entry.height * h + 0.5f)};
    }
};

struct LayoutRow
{
    const char* name;
    std::vector<std::pair<int, int>> images; // sizes, in file order
    // A limit of the driver that the engine is started with, so rows that differ in it cannot
    // share an engine.
    bool squareOnly;
    int pageWidth, pageHeight;
    std::vector<std::vector<int>> rectangles; // left, top, width, height in pixels, per image
};

// A 20 x 10 image takes a cell of 24 x 16, the next multiples of 8, while its rectangle stays 20 x
// 10. In the last row the 32 x 32 image is placed first at the left although it is second in the
// file, then 16 x 16 at 32 and 16 x 8 at 48. The rectangles are still listed in file order.
const LayoutRow kLayouts[] = {
    {"an odd size takes a cell of multiples of 8 but keeps its own rectangle",
     {{20, 10}},
     false,
     24,
     16,
     {{0, 0, 20, 10}}},
    {"four of 64 grow the page from 64 x 64 to 128 x 64 and 128 x 128",
     {{64, 64}, {64, 64}, {64, 64}, {64, 64}},
     false,
     128,
     128,
     {{0, 0, 64, 64}, {64, 0, 64, 64}, {0, 64, 64, 64}, {64, 64, 64, 64}}},
    {"two of 64 widen the page", {{64, 64}, {64, 64}}, false, 128, 64, {{0, 0, 64, 64}, {64, 0, 64, 64}}},
    {"square-only drivers grow both sides", {{64, 64}, {64, 64}}, true, 128, 128, {{0, 0, 64, 64}, {64, 0, 64, 64}}},
    {"widest first, smaller cells fill the rest of the row",
     {{16, 16}, {32, 32}, {16, 8}},
     false,
     64,
     32,
     {{32, 0, 16, 16}, {0, 0, 32, 32}, {48, 0, 16, 8}}},
};

TEST_F(PSTextureCombinerTest, imagesAreLaidOutOnAPageThatGrowsWhileLittleOfItStaysEmpty)
{
    for (const LayoutRow& row : kLayouts) {
        SCOPED_TRACE(row.name);
        // The engine is started again for each row, and the page count of 1 below relies on no
        // page of an earlier row being left.
        startEngine(256, row.squareOnly);
        std::vector<CellDesc> cells;
        for (std::size_t i = 0; i < row.images.size(); ++i) {
            // Each image gets its own red value, 40, 80, 120 and so on, so a single pixel tells
            // which image was copied to a place. The cast to a byte holds for up to six images.
            cells.push_back(cellOf("image" + std::to_string(i), row.images[i].first, row.images[i].second, 0,
                                   static_cast<unsigned char>(40 * (i + 1))));
        }
        PS_ParticleSystem& system = load(fileOf({emissionOf(cells)}));
        EXPECT_EQ(combiner().getPageCount(), 1);
        for (std::size_t i = 0; i < row.images.size(); ++i) {
            SCOPED_TRACE(i);
            const PS_CombinedTexture& entry = entryOf(system, 0, int(i));
            EXPECT_EQ(entry.page->width, row.pageWidth);
            EXPECT_EQ(entry.page->height, row.pageHeight);
            EXPECT_EQ(pixelsOf(entry), row.rectangles[i]);
            // The page's picture holds the image where its rectangle says.
            const G_Image& page = entry.page->map->getImage();
            const unsigned char* pixel = page.getPixel(row.rectangles[i][0], row.rectangles[i][1]);
            EXPECT_EQ(pixel[2], 40 * (i + 1)) << "red";
            EXPECT_EQ(pixel[3], 128) << "alpha from the alpha image";
        }
    }
}

TEST_F(PSTextureCombinerTest, aPageStopsGrowingAtTheDriversLargestTexture)
{
    // With a limit of 64 the first image already fills the largest page, so the second must open a
    // page of its own instead of widening the first to 128.
    startEngine(64, false);
    PS_ParticleSystem& system = load(fileOf({emissionOf({cellOf("a", 64, 64), cellOf("b", 64, 64)})}));
    EXPECT_EQ(combiner().getPageCount(), 2);
    EXPECT_NE(entryOf(system, 0, 0).page, entryOf(system, 0, 1).page);
    EXPECT_EQ(entryOf(system, 0, 1).page->width, 64);
}

TEST_F(PSTextureCombinerTest, theSameImagesShareTheirGroupAndASupersetMakesANewOne)
{
    const ConfigurationDesc ab = fileOf({emissionOf({cellOf("a", 8, 8), cellOf("b", 8, 8)})});
    PS_ParticleSystem& first = load(ab, "first.ps");
    ASSERT_EQ(combiner().getGroupCount(), 1);
    ASSERT_EQ(combiner().getPageCount(), 1);
    // The same two images in the other order and spread over two emissions still match, so sharing
    // goes by the set of images and not by their layout in the file.
    PS_ParticleSystem& second =
        load(fileOf({emissionOf({cellOf("b", 8, 8)}), emissionOf({cellOf("a", 8, 8)})}), "second.ps");
    EXPECT_EQ(combiner().getGroupCount(), 1) << "a subset of the first group";
    EXPECT_EQ(combiner().getPageCount(), 1);
    EXPECT_EQ(&entryOf(second, 1), &entryOf(first, 0));
    EXPECT_EQ(entryOf(first, 0).referenceCount, 2);
    // The page counts a reference for every use of its entries: two images used by two systems
    // make 4.
    EXPECT_EQ(entryOf(first, 0).page->referenceCount, 4);

    PS_ParticleSystem& third =
        load(fileOf({emissionOf({cellOf("a", 8, 8), cellOf("b", 8, 8), cellOf("c", 8, 8)})}), "third.ps");
    EXPECT_EQ(combiner().getGroupCount(), 2);
    EXPECT_EQ(combiner().getPageCount(), 2);
    EXPECT_NE(entryOf(third, 0, 0).page, entryOf(first, 0).page) << "the new group packs its own copy of a";
    // The first group keeps its two entries and the third file adds three, although a and b were
    // already packed. A group is shared only if it holds every image a file needs.
    EXPECT_EQ(combiner().getEntryCount(), 5);
}

TEST_F(PSTextureCombinerTest, aCachedImageIsSkippedUntilTheCacheIsCleared)
{
    load(fileOf({emissionOf({cellOf("a", 8, 8)})}), "first.ps");
    // One cell counts twice, because its colour image and its alpha image are cached separately.
    EXPECT_EQ(combiner().getCachedImageCount(), 2);
    // The same names with bytes that decode to nothing: the cached images stand for them.
    ConfigurationDesc garbage = fileOf({emissionOf({cellOf("a", 8, 8)})});
    // The names stay the same and only the bytes change, because the cache finds an image by its
    // name. The lengths of 20 and 300 differ from those of the real images, so a reader that
    // skipped the cached image's length would lose its place.
    CellDesc& cell = garbage.system.emissions[0].particle.variants[0].cells[0];
    cell.colour.bytes.assign(20, 0xEE);
    cell.alpha.bytes.assign(300, 0xEE);
    garbage.system.emissions[0].emitter.emitter.lifetimeBase = 4.0f;
    const std::string path = write(garbage, "garbage.ps");
    m_systems.push_back(std::make_unique<PS_ParticleSystem>(path.c_str(), PS_ParticleSystem::kGravity));
    EXPECT_EQ(m_systems.back()->getConfiguration()->system.getEmission(0).emitter->lifetimeBase, 4.0f)
        << "the skipped bytes were exactly the stated sizes";

    // Both systems still hold their entries at this point, yet the file is refused afterwards. The
    // bytes are thus spared by the cache alone, and a living entry does not stand in for it.
    PS_TextureCombiner::clearCache();
    EXPECT_EQ(combiner().getCachedImageCount(), 0);
    const std::string text = refusalOf<PS_FileFormatException>(path);
    EXPECT_NE(text.find("image \"a.tga\" does not decode"), std::string::npos) << text;
    // An image that fails to decode must not be left in the cache, or a later load would take it
    // for a good one.
    EXPECT_EQ(combiner().getCachedImageCount(), 0);
}

TEST_F(PSTextureCombinerTest, clearingTheCacheWithoutACombinerDoesNothing)
{
    // clearCache is static and can be called before a combiner exists. It must neither need one
    // nor create one, which the check after the call confirms.
    ASSERT_EQ(PS_TextureCombiner::find(), nullptr);
    PS_TextureCombiner::clearCache();
    EXPECT_EQ(PS_TextureCombiner::find(), nullptr);
}

TEST_F(PSTextureCombinerTest, aMismatchingBlendModeWarnsAndKeepsTheFirst)
{
    load(fileOf({emissionOf({cellOf("glow", 8, 8, 1)}, 1)}), "additive.ps");
    // Emptied after the first load, so the exact comparison below sees nothing but the text of the
    // second.
    verboseText().clear();
    const std::string path = write(fileOf({emissionOf({cellOf("glow", 8, 8, 2)}, 2)}), "multiplied.ps");
    m_systems.push_back(std::make_unique<PS_ParticleSystem>(path.c_str(), PS_ParticleSystem::kGravity));
    EXPECT_EQ(verboseText(), "PSys: Warning!! while combining file (" + path +
                                 " ( a material with mismatching blendmode.\nPSys: \tglow.tga\nPSys: \t\n");
    // Both files name the same image, so the second gets the first one's entry together with its
    // blend mode 1. The mode 2 it asked for is dropped from the entry and from its material
    // record.
    EXPECT_EQ(entryOf(*m_systems.back()).blendMode, 1);
    EXPECT_EQ(m_systems.back()->getConfiguration()->materials[0].blendMode, 1);
}

TEST_F(PSTextureCombinerTest, litCellsShareOneLitMaterialOfTheirPage)
{
    EmissionDesc lit = emissionOf({cellOf("a", 8, 8), cellOf("b", 8, 8), cellOf("a", 8, 8)});
    // The flag that makes an emission's particles lit. The second emission uses the same image a
    // without it, to show that one entry can serve both materials.
    lit.particle.flags = 8;
    EmissionDesc unlit = emissionOf({cellOf("a", 8, 8)});
    PS_ParticleSystem& system = load(fileOf({lit, unlit}));
    const PS_Configuration& c = *system.getConfiguration();
    const PS_Particle& litParticle = *c.system.getEmission(0).particle;
    const std::ov<int>& indices = litParticle.variants[0].materialIndices;
    // The repeated a finds the record made for its first use. The unlit emission needs a third
    // record, number 2, because the pair of entry and material is new even though the entry is
    // not.
    EXPECT_EQ(indices, (std::ov<int>{0, 1, 0})) << "one record per entry and material";
    EXPECT_EQ(c.system.getEmission(1).particle->variants[0].materialIndices, std::ov<int>{2});
    ASSERT_EQ(c.materials.size(), 3u);
    const PS_TexturePage& page = *entryOf(system).page;
    EXPECT_EQ(c.materials[0].material, page.litMaterial.get());
    // Both lit records point to one material object and differ only in their rectangles, so a
    // change to the page's lit material affects every image on that page.
    EXPECT_EQ(c.materials[1].material, page.litMaterial.get());
    EXPECT_EQ(c.materials[2].material, page.material.get());
    EXPECT_TRUE(page.litMaterial->isLightingEnabled());
    EXPECT_EQ(page.litMaterial->getTexture(0), page.map.get());
    EXPECT_FALSE(page.material->isLightingEnabled());
    EXPECT_EQ(page.material->getTexture(0), page.map.get());
    EXPECT_FLOAT_EQ(c.materials[1].left, entryOf(system, 0, 1).left);
    EXPECT_FLOAT_EQ(c.materials[1].width, entryOf(system, 0, 1).width);
}

TEST_F(PSTextureCombinerTest, releasingEveryEntryOfAPageDeletesIt)
{
    // This system stays loaded throughout, so the counts start above zero and the test also shows
    // that releasing one file's page leaves another's alone.
    load(fileOf({emissionOf({cellOf("keep", 8, 8)})}), "keep.ps");
    const int pages = combiner().getPageCount();
    const int entries = combiner().getEntryCount();
    {
        // A local system instead of one in m_systems, so that the end of the block destroys it and
        // gives back both entries. Its two images share one page, hence one page more but two
        // entries.
        PS_ParticleSystem gone(write(fileOf({emissionOf({cellOf("x", 8, 8), cellOf("y", 16, 16)})}), "gone.ps").c_str(),
                               PS_ParticleSystem::kGravity);
        EXPECT_EQ(combiner().getPageCount(), pages + 1);
        EXPECT_EQ(combiner().getEntryCount(), entries + 2);
    }
    EXPECT_EQ(combiner().getPageCount(), pages);
    EXPECT_EQ(combiner().getEntryCount(), entries);
}

TEST_F(PSTextureCombinerTest, aRefusedFileLeavesTheCombinerAsItWas)
{
    load(fileOf({emissionOf({cellOf("keep", 8, 8)})}), "keep.ps");
    const int counts[3] = {combiner().getGroupCount(), combiner().getPageCount(), combiner().getEntryCount()};
    // The first emission's cells are read and pending when the second fails.
    ConfigurationDesc broken = fileOf({emissionOf({cellOf("p", 8, 8)}), emissionOf({cellOf("q", 8, 8)})});
    // Only the second emission is damaged, so the refusal comes after work has begun and there is
    // something to undo.
    broken.system.emissions[1].emitter.header.version = 9;
    refusalOf<PS_FileVersionException>(write(broken, "broken.ps"));
    // A page whose map the driver cannot make.
    RecordingConfig::current().failingOperations = {"DRV_allocateMap"};
    refusalOf<O_Exception>(write(fileOf({emissionOf({cellOf("r", 8, 8)})}), "nomap.ps"));
    // The failure has to be switched off again, or the load of next.ps below would fail in the
    // same way.
    RecordingConfig::current().failingOperations.clear();
    const int after[3] = {combiner().getGroupCount(), combiner().getPageCount(), combiner().getEntryCount()};
    EXPECT_TRUE(std::equal(std::begin(counts), std::end(counts), std::begin(after)));

    // Nothing of the refused files is written into the next file's tables.
    PS_ParticleSystem& next = load(fileOf({emissionOf({cellOf("p", 8, 8)})}), "next.ps");
    EXPECT_EQ(entryOf(next).colourName, "p.tga");
    // The image p was already read for the refused file. A count of 1 and not 2 shows that its
    // pending reference was dropped.
    EXPECT_EQ(entryOf(next).referenceCount, 1);
}

TEST_F(PSTextureCombinerTest, pagesAreSavedInTheOrderAdditiveBlendedMultipliedOnlyWhenAsked)
{
    const ScratchDir output;
    // The closing slash belongs to the setting, since the pages are expected inside this directory
    // under their plain names.
    PS_TextureCombiner::setOutputDirectory(output.path().string() + "/");
    // The modes stand in the file as 2, 0, 1, the reverse of the order the pages are saved in, so
    // file order cannot pass for the right one.
    const ConfigurationDesc mixed = fileOf({emissionOf({cellOf("m", 8, 8, 2)}, 2), emissionOf({cellOf("b", 8, 8, 0)}),
                                            emissionOf({cellOf("a", 8, 8, 1)}, 1)});
    load(mixed, "quiet.ps");
    EXPECT_EQ(combiner().getPageCounter(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(output.path())) << "saving is off unless switched on";
    // The first load's system must go before the same images are loaded again. Otherwise they
    // would share its group, and no new page would be packed and saved.
    m_systems.clear();

    PS_TextureCombiner::setSavePages(true);
    PS_ParticleSystem& system = load(mixed, "saved.ps");
    EXPECT_EQ(combiner().getPageCounter(), 3);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(output.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // Three pages make four files: the blended page, second in order, has its alpha written as a
    // picture of its own, while the additive and multiplied pages have none.
    EXPECT_EQ(names, (std::vector<std::string>{"PSCombination01.tga", "PSCombination02.tga", "PSCombination02Alpha.tga",
                                               "PSCombination03.tga"}));
    const G_Image additive((output.path() / "PSCombination01.tga").string().c_str());
    EXPECT_EQ(additive.getPixel(0, 0)[2], 200) << "the additive image's page is first";
    const G_Image blendedAlpha((output.path() / "PSCombination02Alpha.tga").string().c_str());
    EXPECT_EQ(blendedAlpha.getPixel(0, 0)[0], 128);
    // The emission numbers follow the file, not the saving order: 1 is the blended image and 2 the
    // additive one. The map's name carries the path of the file that caused the page, whether it
    // has alpha, and its size.
    EXPECT_EQ(std::string(entryOf(system, 1).page->map->getName()),
              "PSys: " + (m_folder.path() / "saved.ps").string() + " alpha 8x8");
    EXPECT_EQ(std::string(entryOf(system, 2).page->map->getName()),
              "PSys: " + (m_folder.path() / "saved.ps").string() + " rgb 8x8");
}

TEST_F(PSTextureCombinerTest, theTemplateMaterialsBlendByMode)
{
    load(fileOf({emissionOf({cellOf("a", 8, 8)})}));
    // The position in this array is the blend mode, so the order must match the numbers used in
    // the files: 0 blended, 1 additive, 2 multiplied.
    const std::uint32_t blending[3] = {P_MaterialDefinitions::BLEND_VERTEX_TEXTURE_ALPHA,
                                       P_MaterialDefinitions::BLEND_ADDITIVE,
                                       P_MaterialDefinitions::BLEND_MULTIPLICATIVE};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        const P_Material* material = combiner().getTemplateMaterial(mode);
        ASSERT_NE(material, nullptr);
        const P_LayerArray& layers = material->getLayerArray();
        ASSERT_GE(layers.getLayerCount(), 1);
        EXPECT_EQ(layers.getLayer(0) & P_MaterialDefinitions::LAYER_BLENDING_MASK, blending[mode]);
        // One layer word holds the blending and the shading under separate masks, so each is
        // compared after masking. Comparing the whole word would fail on the other bits.
        ASSERT_EQ(layers.getLayerCount(), 1) << "the shading rides in the texture's word";
        EXPECT_EQ(layers.getLayer(0) & P_MaterialDefinitions::LAYER_DIFFUSE_MASK,
                  mode == 2 ? 0u : std::uint32_t(P_MaterialDefinitions::SHADING_DIFFUSE_MULTIPLY))
            << "the vertex colour multiplies but for multiplication";
        EXPECT_FALSE(material->isLightingEnabled());
    }
}
} // namespace
