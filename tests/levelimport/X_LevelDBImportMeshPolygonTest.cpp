/*
 * Checks how a mesh polygon chooses one of the fourteen material templates and how engine
 * materials are built from them and shared. The tests describe a level with meshLevel() and
 * addPolygon(), load it and call getEngineMaterial(), whose first call after a load also builds
 * and validates the templates. Templates, engine materials and detail maps are held in static
 * caches of the polygon class and go away with the importer. The static switches for the filter,
 * primitive drawing and the driver's rules therefore have to be set before that first call. Layers
 * are compared as short texts, which keeps the expected tables readable.
 */
#include "levelimport/X_LevelDBImportMeshPolygon.h"

#include "tests/levelimport/MeshBuildTestSupport.h"

#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBImage.h"

#include "O_String.h"
#include "P_DriverException.h"
#include "P_LayerArray.h"
#include "P_Map.h"
#include "P_Material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {
using namespace meshtest;
using Defs = P_MaterialDefinitions;
using Polygon = X_LevelDBImportMeshPolygon;

// A layer as text: "T slot,set,blend,filter" (hexadecimal codes) followed by " S shading" when the texture's
// word carries a shading operation, "S shading" or "fog".
std::string layerText(std::uint32_t word)
{
    if (word == 0) {
        return "fog";
    }
    // Collects the diffuse and specular bits together. A texture layer may carry them too, which
    // is why they are read before the type is tested.
    const std::uint32_t shading = word & (Defs::LAYER_DIFFUSE_MASK | Defs::LAYER_SPECULAR_MASK);
    if (word & Defs::LAYER_TYPE_TEXTURE) {
        // The texture slot sits in the lowest bits and the coordinate set is shifted down, so both
        // print as small numbers. Blending and filter stay at their place in the word, hence codes
        // such as 400000 and 7000000. Slot 1 with set 1 and shading reads "T1,1,400000,5000000
        // S60000".
        return O_STR("T%u,%u,%x,%x", word & Defs::LAYER_TEXTURE_INDEX_MASK,
                     (word & Defs::LAYER_COORDINATE_SET_MASK) >> Defs::LAYER_COORDINATE_SET_SHIFT,
                     word & Defs::LAYER_BLENDING_MASK, word & Defs::LAYER_FILTER_MASK) +
               (shading ? O_STR(" S%x", shading) : std::string());
    }
    // A word that is neither zero nor a texture and has no shading bits comes out as "S0", which
    // matches none of the expected texts.
    return O_STR("S%x", shading);
}

// Keeps the order of the layers, because the same layers in another order are another material.
std::vector<std::string> layersOf(const P_LayerArray& layers)
{
    std::vector<std::string> texts;
    for (int i = 0; i < layers.getLayerCount(); ++i) {
        texts.push_back(layerText(layers.getLayer(i)));
    }
    return texts;
}

// The layer sequences of the fourteen templates with the colour filter 0x7000000.
const std::vector<std::vector<std::string>>& normalLayers()
{
    // The position in the list is the template number. Templates 2, 3 and 4 have equal layers, and
    // so have 9, 10 and 11; they differ only in flags and states, which the layer text does not
    // show.
    static const std::vector<std::vector<std::string>> layers = {
        {"T1,1,0,5000000", "S60000", "T0,0,400000,7000000"},
        {"T0,0,0,7000000", "T2,2,800000,7000000", "T1,1,400000,5000000 S60000", "fog"},
        {"T0,0,800000,7000000", "T1,1,400000,5000000"},
        {"T0,0,800000,7000000", "T1,1,400000,5000000"},
        {"T0,0,800000,7000000", "T1,1,400000,5000000"},
        {"T0,0,200000,7000000"},
        {"T0,0,400000,7000000"},
        {"T0,0,0,7000000 S40000"},
        {"T0,0,0,7000000", "T1,1,800000,7000000", "S40000"},
        {"T0,0,800000,7000000 S40000"},
        {"T0,0,800000,7000000 S40000"},
        {"T0,0,800000,7000000 S40000"},
        {"T1,1,0,5000000", "S40000", "T0,0,400000,7000000"},
        {"T0,0,0,7000000", "T2,2,800000,7000000", "T1,1,400000,5000000", "S40000", "fog"},
    };
    return layers;
}

// Which template a layer array is, by its layers in the normal mode; -1 for none.
int templateOf(const P_LayerArray& layers)
{
    // Returns the first match, so templates 3 and 4 are reported as 2, and 10 and 11 as 9. A test
    // can single out only 0, 1, 5 to 8, 12 and 13 this way.
    const std::vector<std::string> texts = layersOf(layers);
    for (std::size_t t = 0; t < normalLayers().size(); ++t) {
        if (normalLayers()[t] == texts) {
            return static_cast<int>(t);
        }
    }
    // Reached for layers with another filter and for the flat layers of the primitive mode, since
    // neither occurs in the list.
    return -1;
}

// A driver that cannot draw the templates listed (told apart with the colour filter of normalLayers).
void rejectTemplates(std::set<int> rejected)
{
    // templateOf() compares with texts that contain the filter code 7000000. With another filter
    // it would find no template and nothing would be rejected.
    X_LevelDBImportMeshPolygon::setTextureFilter(Defs::FILTER_ANISOTROPIC_LINEAR);
    // The set is captured by value because the rule is called later, when the parameter no longer
    // exists. A result of 0 refuses the layers and 1 accepts them; unknown layers give -1, which
    // no test lists, so they are accepted.
    RecordingConfig::current().materialRule = [rejected](const P_LayerArray& layers) {
        return rejected.count(templateOf(layers)) ? 0 : 1;
    };
}

class XLevelDBImportMeshPolygonTest : public MeshBuildTest
{
protected:
    // A level of one kind-1 polygon whose engine material builds the templates.
    void buildTemplates()
    {
        lw::LevelDesc level = meshLevel({"plain"});
        addPolygon(level, {.positions = square()});
        load(level);
        // The returned material is not needed. The request is made because it builds all fourteen
        // templates, not just the one this polygon uses.
        polygon(0).getEngineMaterial(0, "Mesh");
    }
};

// Builds the complete set twice, normally and for drawing primitives, and compares each template
// with its row in the table.
TEST_F(XLevelDBImportMeshPolygonTest, templatesHaveTheirLayersFlagsAndStatesInBothModes)
{
    // One row for each template. The same row serves both modes, apart from the fields that the
    // loop skips for flat templates or for primitive drawing.
    struct Expected
    {
        bool lit;
        bool alphaTest;
        bool opaque;
        int depth;
        int alphaReference;
        bool lightmap;
        bool detail;
    };
    // Indexed by template number. The alpha reference is 250 exactly where the alpha test is on,
    // in templates 3, 4, 10 and 11.
    const Expected expected[14] = {
        {true, false, true, 3, 0, true, false},    {true, false, true, 3, 0, true, true},
        {false, false, false, 3, 0, true, false},  {false, true, true, 3, 250, true, false},
        {false, true, false, 3, 250, true, false}, {false, false, false, 3, 0, false, false},
        {false, false, false, 3, 0, false, false}, {true, false, true, 3, 0, false, false},
        {true, false, true, 3, 0, false, true},    {true, false, false, 3, 0, false, false},
        {true, true, true, 3, 250, false, false},  {true, true, false, 3, 250, false, false},
        {true, false, true, 3, 0, true, false},    {true, false, true, 3, 0, true, true},
    };
    X_LevelDBImportMeshPolygon::setTextureFilter(Defs::FILTER_ANISOTROPIC_LINEAR);
    for (const bool primitives : {false, true}) {
        // Has to come before buildTemplates(), since the mode decides which layers the templates
        // are built with.
        X_LevelDBImportMeshPolygon::setDrawPrimitives(primitives);
        buildTemplates();
        for (int t = 0; t < Polygon::kTemplateCount; ++t) {
            SCOPED_TRACE(O_STR("template %d, draw primitives %d", t, primitives));
            const P_Material* m = Polygon::getTemplate(t);
            ASSERT_NE(m, nullptr);
            // When drawing primitives, the opaque templates without an alpha test, 0, 1, 7, 8, 12
            // and 13, shrink to a single shading layer. The others keep their textures.
            const bool flat = primitives && (t <= 1 || t >= 12 || t == 7 || t == 8);
            EXPECT_EQ(layersOf(m->getLayerArray()), flat ? std::vector<std::string>{"S20000"} : normalLayers()[t]);
            if (!flat) {
                EXPECT_EQ(m->isLightingEnabled(), expected[t].lit);
            }
            EXPECT_EQ(m->isAlphaTestEnabled(), expected[t].alphaTest);
            EXPECT_EQ(m->getDepthBufferMode(), expected[t].depth);
            EXPECT_EQ(m->getAlphaReference(), expected[t].alphaReference);
            // These three answers depend on the template number alone and stay the same in both
            // modes, even where a flat template has no texture layers left.
            EXPECT_EQ(Polygon::templateUsesLightmap(t), expected[t].lightmap);
            EXPECT_EQ(Polygon::templateUsesDetail(t), expected[t].detail);
            EXPECT_EQ(Polygon::templateIsAlphaTested(t), expected[t].alphaTest);
            if (!primitives) {
                EXPECT_EQ(m->isOpaque(), expected[t].opaque);
            }
            if (expected[t].detail) {
                // Checked with a stand-in picture in every slot the level's maps take later.
                EXPECT_NE(m->getTexture(0), nullptr);
                EXPECT_NE(m->getTexture(1), nullptr);
            }
        }
        const float ambient = primitives ? 255.0f : 0.0f; // flat templates keep the engine's default
        // Template 0 is built without ambient light in the normal mode, while template 12 has the
        // full 255 in both.
        EXPECT_EQ(Polygon::getTemplate(0)->getAmbientColor().r, ambient);
        EXPECT_EQ(Polygon::getTemplate(12)->getAmbientColor().r, 255.0f);
        EXPECT_EQ(Polygon::getTemplate(7)->getDiffuseColor().r, primitives ? 0.0f : 255.0f);
        // Destroying the importer releases the templates. Without this the second pass would find
        // the set of the first mode still in place.
        m_db.reset();
    }
}

// Runs every row with all templates available and again with the three detail templates refused,
// to see that only the choices depending on them change.
TEST_F(XLevelDBImportMeshPolygonTest, chooseTemplateFollowsKindAlphaAndDetailWithTheFallbacks)
{
    struct Case
    {
        unsigned kind;
        int category; // 0 plain, 1 blended, 2 detail
        MaterialKind material;
        int chosen;
        // Differs from chosen only where that is a detail template: 1 becomes 0, 8 becomes 7 and
        // 13 becomes 12.
        int withoutDetailTemplates;
    };
    // For kinds 1, 4 and 5 the material decides: alpha tested in a blended category, alpha tested,
    // alpha, detail, then plain. Kind 1 gives 4, 3, 2, 1, 0 in that order and kind 4 gives 11, 10,
    // 9, 8, 7. Kind 5 shares 4, 3 and 2 with kind 1 but ends in 13 and 12. Kinds 2 and 3 give 5
    // and 6 whatever the material.
    const std::vector<Case> cases = {
        {1, 1, kAlphaTested, 4, 4},   {1, 0, kAlphaTested, 3, 3},   {1, 0, kAlpha, 2, 2},       {1, 2, kPlain, 1, 0},
        {1, 0, kPlain, 0, 0},         {2, 1, kAlphaTested, 5, 5},   {2, 0, kAlpha, 5, 5},       {2, 2, kPlain, 5, 5},
        {2, 0, kPlain, 5, 5},         {3, 1, kAlphaTested, 6, 6},   {3, 2, kPlain, 6, 6},       {3, 0, kPlain, 6, 6},
        {4, 1, kAlphaTested, 11, 11}, {4, 0, kAlphaTested, 10, 10}, {4, 0, kAlpha, 9, 9},       {4, 2, kPlain, 8, 7},
        {4, 0, kPlain, 7, 7},         {5, 1, kAlphaTested, 4, 4},   {5, 0, kAlphaTested, 3, 3}, {5, 0, kAlpha, 2, 2},
        {5, 2, kPlain, 13, 12},       {5, 0, kPlain, 12, 12},
    };
    // The order has to match the numbers in Case::category, which are passed to materialIndex() as
    // positions in this list.
    lw::LevelDesc level = meshLevel({"plain", "blended", "detail"});
    for (const Case& c : cases) {
        addPolygon(level, {.positions = square(), .kind = c.kind, .material = materialIndex(c.category, c.material)});
    }
    X_LevelDBImportStaticMesh::setDetailTexturesEnabled(true);
    for (const bool rejecting : {false, true}) {
        if (rejecting) {
            // Set before the load and the first request, because the driver is asked while the
            // templates are being built.
            rejectTemplates({1, 8, 13});
        }
        // Created anew in each pass, so the messages counted below come from this pass alone.
        leveltest::VerboseCapture verbose;
        load(level);
        // All materials are requested before any choice is checked. The templates do not exist
        // until the first request, and chooseTemplate() can fall back only once the refused ones
        // have been dropped.
        for (std::size_t i = 0; i < cases.size(); ++i) {
            polygon(static_cast<int>(i)).getEngineMaterial(0, "Mesh");
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(
                O_STR("kind %u, category %d, material %d, rejecting %d", c.kind, c.category, c.material, rejecting));
            const int expected = rejecting ? c.withoutDetailTemplates : c.chosen;
            EXPECT_EQ(polygon(static_cast<int>(i)).chooseTemplate(), expected);
            const P_Material* material = polygon(static_cast<int>(i)).getEngineMaterial(0, "Mesh");
            // An engine material is an object separate from its template, so the layers are
            // compared and not the pointers.
            EXPECT_EQ(layersOf(material->getLayerArray()), layersOf(Polygon::getTemplate(expected)->getLayerArray()));
        }
        for (const int t : {1, 8, 13}) {
            EXPECT_EQ(Polygon::getTemplate(t) == nullptr, rejecting);
            const std::string message =
                O_STR("Level material %d validation: exception catched, dropping detail texture\n", t);
            // Once for each refused template, however many polygons asked for a material:
            // validation belongs to building the set, not to the single request.
            EXPECT_EQ(occurrences(verbose.str(), message), rejecting ? 1 : 0) << verbose.str();
        }
        // With the detail templates dropped no material has a slot for a detail map, so none is
        // created even though detail textures are on.
        EXPECT_EQ(Polygon::getDetailMapCount(), rejecting ? 0 : 1);
    }
}

// Only the detail templates have a replacement. The polygon here would use template 0, yet
// refusing template 5 makes its request fail, because the whole set is validated together.
TEST_F(XLevelDBImportMeshPolygonTest, aRejectionOfAnyOtherTemplateFailsTheRequest)
{
    lw::LevelDesc level = meshLevel({"plain"});
    addPolygon(level, {.positions = square()});
    load(level);
    // May follow load(), since loading alone does not build the templates.
    rejectTemplates({5});
    EXPECT_EQ(leveltest::failureOf<P_DriverException_Failed>([this] { polygon(0).getEngineMaterial(0, "Mesh"); }),
              "Failed to validate material");
}

// The first polygon with a new combination creates the material, and later ones receive the same
// pointer. Five polygons give four materials because polygon 1 repeats the combination of polygon
// 0.
TEST_F(XLevelDBImportMeshPolygonTest, polygonsShareOneEngineMaterialPerMapLightmapAndTemplate)
{
    lw::LevelDesc level = meshLevel({"plain"});
    addPolygon(level, {.positions = square()});                     // 0
    addPolygon(level, {.positions = square()});                     // 1: as 0
    addPolygon(level, {.positions = square(), .lightmap = 1});      // 2: another lightmap
    addPolygon(level, {.positions = square(), .kind = 5});          // 3: template 12
    addPolygon(level, {.positions = square(), .material = kAlpha}); // 4: another map
    X_LevelDBImportLevel& db = load(level);
    std::vector<P_Material*> materials;
    std::vector<bool> created;
    for (int key = 0; key < 5; ++key) {
        materials.push_back(polygon(key).getEngineMaterial(0, "Mesh"));
        // Read right after the request. It is true for the polygon whose request created the
        // material and false for polygon 1, which found one ready.
        created.push_back(polygon(key).isMaterialCreated());
    }
    EXPECT_EQ(materials[0], materials[1]);
    EXPECT_EQ(created, (std::vector<bool>{true, false, true, true, true}));
    EXPECT_EQ(std::set<P_Material*>(materials.begin(), materials.end()).size(), 4u);
    EXPECT_EQ(Polygon::getEngineMaterialCount(), 4);
    EXPECT_EQ(polygon(0).getEngineMaterial(0, "Mesh"), materials[0]) << "later calls return the first material";

    X_LevelDBMaterial* plain = db.getMaterialContainer()->getMaterialByIndex(0);
    // For template 0 the level material's map goes into slot 0 and the lightmap into slot 1.
    EXPECT_EQ(materials[0]->getTexture(0), plain->getEngineMap());
    EXPECT_EQ(materials[0]->getTexture(1), db.getLightmapContainer()->find(0)->getMap());
    EXPECT_EQ(materials[2]->getTexture(1), db.getLightmapContainer()->find(1)->getMap());
    EXPECT_EQ(layersOf(materials[3]->getLayerArray()), layersOf(Polygon::getTemplate(12)->getLayerArray()));
}

// Beyond the template, the surface material of a category can change the depth mode, the detail
// offset and the sort priority of the engine material.
TEST_F(XLevelDBImportMeshPolygonTest, surfaceMaterialsSetDepthModeDetailOffsetAndSortPriority)
{
    struct Case
    {
        const char* category;
        MaterialKind material;
        unsigned kind;
        int depth;
        float detailOffset;
        int sortPriority;
    };
    // The depth mode is 3 unless the category is "nozwrite", which gives 1. Alpha tested materials
    // get priority 6, but "sorted" brings its own 4, also for a plain material of kind 2. The
    // category "unknown" has no surface material and keeps the defaults.
    const std::vector<Case> cases = {
        {"plain", kPlain, 1, 3, 0.0f, 0},    {"plain", kAlphaTested, 4, 3, 0.0f, 6},
        {"nozwrite", kPlain, 1, 1, 0.0f, 0}, {"nozwrite", kAlphaTested, 1, 1, 0.0f, 6},
        {"offset", kPlain, 1, 3, 1.0f, 0},   {"sorted", kAlphaTested, 1, 3, 0.0f, 4},
        {"sorted", kPlain, 2, 3, 0.0f, 4},   {"unknown", kPlain, 1, 3, 0.0f, 0},
    };
    std::vector<std::string> categories;
    for (const Case& c : cases) {
        // Adds each category once, in order of first appearance: plain, nozwrite, offset, sorted,
        // unknown. The position found later is the category number that materialIndex() expects.
        if (std::find(categories.begin(), categories.end(), c.category) == categories.end()) {
            categories.push_back(c.category);
        }
    }
    lw::LevelDesc level = meshLevel(categories);
    for (const Case& c : cases) {
        const int category =
            static_cast<int>(std::find(categories.begin(), categories.end(), c.category) - categories.begin());
        // Engine materials are shared by map, lightmap and template alone: each case takes a lightmap of its own.
        addPolygon(level, {.positions = square(),
                           .kind = c.kind,
                           .material = materialIndex(category, c.material),
                           .lightmap = static_cast<int>(level.staticMeshes[0].polygons.size())});
    }
    // A category without a surface material gets no detail texture even when detail textures are on.
    X_LevelDBImportStaticMesh::setDetailTexturesEnabled(true);
    load(level);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(O_STR("%s, material %d, kind %u", c.category, c.material, c.kind));
        const P_Material* m = polygon(static_cast<int>(i)).getEngineMaterial(0, "Mesh");
        EXPECT_EQ(m->getDepthBufferMode(), c.depth);
        EXPECT_EQ(m->getDetailOffset(), c.detailOffset);
        EXPECT_EQ(m->getSortPriority(), c.sortPriority);
    }
    // The last row is the "unknown" category. Kind 1 with detail would give template 1, so 0 shows
    // that no detail texture was chosen.
    EXPECT_EQ(polygon(static_cast<int>(cases.size()) - 1).chooseTemplate(), 0);
}

// Polygons 0 and 1 use template 1 with different lightmaps, and polygon 2 uses template 8. All
// three belong to the same category and must end up with a single detail map.
TEST_F(XLevelDBImportMeshPolygonTest, detailTemplatesTakeOneDetailMapPerPairOfFileNames)
{
    lw::LevelDesc level = meshLevel({"detail"});
    addPolygon(level, {.positions = square()});
    addPolygon(level, {.positions = square(), .lightmap = 1});
    addPolygon(level, {.positions = square(), .kind = 4});
    X_LevelDBImportStaticMesh::setDetailTexturesEnabled(true);
    load(level);
    const P_Material* lit = polygon(0).getEngineMaterial(0, "Mesh");
    const P_Material* lit2 = polygon(1).getEngineMaterial(0, "Mesh");
    const P_Material* unlit = polygon(2).getEngineMaterial(0, "Mesh");
    EXPECT_EQ(Polygon::getDetailMapCount(), 1);
    ASSERT_NE(lit->getTexture(2), nullptr);
    EXPECT_NE(lit->getTexture(2), Polygon::getTemplate(1)->getTexture(2)) << "the stand-in picture is replaced";
    // The two materials are distinct because their lightmaps differ, but they refer to the same
    // detail map.
    EXPECT_EQ(lit2->getTexture(2), lit->getTexture(2));
    EXPECT_EQ(unlit->getTexture(1), lit->getTexture(2)) << "template 8 takes it in slot 1";
    EXPECT_EQ(lit->getTexture(2)->getWidth(), 4);
}

// When drawing primitives the first argument of getEngineMaterial() becomes part of the key, so
// equal polygons of two meshes no longer share a material, and each new material gets the next
// colour.
TEST_F(XLevelDBImportMeshPolygonTest, drawPrimitivesModeGivesEveryMeshItsOwnColouredMaterials)
{
    X_LevelDBImportMeshPolygon::setDrawPrimitives(true);
    lw::LevelDesc level = meshLevel({"plain"});
    addPolygon(level, {.positions = square()});
    addPolygon(level, {.positions = square(), .lightmap = 1});
    addPolygon(level, {.positions = square(), .kind = 5});
    addPolygon(level, {.positions = square(), .kind = 5, .lightmap = 1});
    // Equal to polygon 0 in map, lightmap and template, so only the mesh argument can separate the
    // two.
    addPolygon(level, {.positions = square()}); // the same key as polygon 0 under another mesh
    load(level);
    std::vector<G_FColor> colours;
    // The colours follow the order of creation, so the requests have to be made in the order of
    // the expected table.
    for (int key = 0; key < 4; ++key) {
        colours.push_back(polygon(key).getEngineMaterial(0x1000, "Mesh")->getEmissiveColor());
    }
    // Red rises by 59 for each material: 59, 118, 177. The fourth would be 236; the expected 44 is
    // 192 less, and green takes its first step to 59.
    const float expected[4][3] = {{59, 0, 0}, {118, 0, 0}, {177, 0, 0}, {44, 59, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(colours[i].r, expected[i][0]) << i;
        EXPECT_EQ(colours[i].g, expected[i][1]) << i;
        EXPECT_EQ(colours[i].b, expected[i][2]) << i;
    }
    EXPECT_NE(polygon(4).getEngineMaterial(0x2000, "Other"), polygon(0).getEngineMaterial(0x1000, "Mesh"));
    // Four materials for the first mesh and one for the second. The repeated request for polygon 0
    // adds none.
    EXPECT_EQ(Polygon::getEngineMaterialCount(), 5);
}

// Destroying the importer must leave nothing in the static caches, or the next level would be
// drawn with materials that refer to maps of the old one.
TEST_F(XLevelDBImportMeshPolygonTest, releasingEmptiesTheCachesAndTheNextLevelBuildsAFreshSet)
{
    X_LevelDBImportStaticMesh::setDetailTexturesEnabled(true);
    lw::LevelDesc level = meshLevel({"detail"});
    addPolygon(level, {.positions = square()});
    load(level);
    polygon(0).getEngineMaterial(0, "Mesh");
    EXPECT_EQ(Polygon::getEngineMaterialCount(), 1);
    EXPECT_EQ(Polygon::getDetailMapCount(), 1);

    m_db.reset(); // the importer releases the engine materials
    EXPECT_EQ(Polygon::getEngineMaterialCount(), 0);
    EXPECT_EQ(Polygon::getDetailMapCount(), 0);
    for (int t = 0; t < Polygon::kTemplateCount; ++t) {
        EXPECT_EQ(Polygon::getTemplate(t), nullptr) << t;
    }
    // Compared with zero outright, so polygons left alive by this level would show here.
    EXPECT_EQ(Polygon::getLiveCount(), 0);

    // Changed while no templates exist. The new filter shows up as 6000000 in place of 7000000 in
    // both the template and the material built from it.
    X_LevelDBImportMeshPolygon::setTextureFilter(Defs::FILTER_LINEAR_LINEAR);
    load(level);
    const P_Material* again = polygon(0).getEngineMaterial(0, "Mesh");
    for (int t = 0; t < Polygon::kTemplateCount; ++t) {
        EXPECT_NE(Polygon::getTemplate(t), nullptr) << t;
    }
    EXPECT_EQ(layersOf(Polygon::getTemplate(5)->getLayerArray()), std::vector<std::string>{"T0,0,200000,6000000"});
    // The polygon uses template 1, whose first layer is the map in slot 0, so this text carries
    // the new filter of the level's own material.
    EXPECT_EQ(layersOf(again->getLayerArray())[0], "T0,0,0,6000000");
}

// Here the importer itself survives, so load() and not the destructor has to empty the caches.
TEST_F(XLevelDBImportMeshPolygonTest, aSecondLoadIntoTheSameImporterStartsWithEmptyCaches)
{
    lw::LevelDesc level = meshLevel({"plain"});
    addPolygon(level, {.positions = square()});
    X_LevelDBImportLevel& db = load(level);
    polygon(0).getEngineMaterial(0, "Mesh");
    ASSERT_EQ(Polygon::getEngineMaterialCount(), 1);

    // The first load left the position behind the data it had read, so the same file has to be
    // rewound.
    m_file->file().seek(0, O_MemoryFile::kSeekBegin);
    db.load(m_file->file());
    // The second load goes straight to the importer and not through the helper load(), so this
    // step is done here for the newly read records.
    Surfaces::instance().assign(db);
    EXPECT_EQ(Polygon::getEngineMaterialCount(), 0);
    const P_Material* material = polygon(0).getEngineMaterial(0, "Mesh");
    // Shows that the material was created anew and not found in a cache filled by the first load.
    // The next line checks that it refers to the map of the new records.
    EXPECT_TRUE(polygon(0).isMaterialCreated());
    EXPECT_EQ(material->getTexture(0), db.getMaterialContainer()->getMaterialByIndex(0)->getEngineMap());
}

// Each row spoils one property of an otherwise valid polygon and expects the complete message,
// which names the mesh, the polygon and the offending number.
TEST_F(XLevelDBImportMeshPolygonTest, polygonsTheTemplatesCannotServeAreReportedByMeshAndPolygon)
{
    struct Case
    {
        PolygonSpec polygon;
        const char* name;
        std::string message;
    };
    // Without a mesh name the message begins with "Level geometry". In the third row the name
    // contains a control character, which has to appear in the message as the four visible
    // characters \x1b so that it cannot act on a terminal.
    const std::vector<Case> cases = {
        {{.positions = square(), .kind = 7}, "Crate", "Object 'Crate', polygon 0: template kind 7 is none of 1 to 5"},
        {{.positions = square(), .kind = 0}, nullptr, "Level geometry, polygon 0: template kind 0 is none of 1 to 5"},
        {{.positions = square(), .kind = 7},
         "Crate\x1b[2J",
         "Object 'Crate\\x1b[2J', polygon 0: template kind 7 is none of 1 to 5"},
        {{.positions = square(), .material = 99},
         "Crate",
         "Object 'Crate', polygon 0: the polygon has no level material (material index 99)"},
        {{.positions = square(), .lightmap = 50},
         "Crate",
         "Object 'Crate', polygon 0: the polygon has no lightmap (lightmap index 50)"},
    };
    for (const Case& c : cases) {
        lw::LevelDesc level = meshLevel({"plain"});
        addPolygon(level, c.polygon);
        load(level);
        EXPECT_EQ(leveltest::failureOf<X_LevelDBException>([&] { polygon(0).getEngineMaterial(0, c.name); }),
                  c.message);
    }
    // A template without a lightmap layer needs none.
    lw::LevelDesc level = meshLevel({"plain"});
    // Kind 2 leads to template 5, which has only the map layer. The same lightmap index 50 that
    // fails for kind 1 above is therefore accepted here.
    addPolygon(level, {.positions = square(), .kind = 2, .lightmap = 50});
    load(level);
    EXPECT_NE(polygon(0).getEngineMaterial(0, "Crate"), nullptr);
}

} // namespace
