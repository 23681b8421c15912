// The particle file as the readers take it: every block's header checks, the bounds on counts and sizes, the
// embedded images, and what a file with no emissions or no variants gives.

#include "tests/effects/ParticleTestSupport.h"

#include "curves/T_Graph.h"
#include "effects/PS_Exception.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"

namespace {
using namespace particletest;

// The sound file the tables below start from: one emission with one variant and one 8x8 cell.
// Every row changes a fresh copy of it, so a refusal comes from that row's change and not from
// something an earlier row left.
ConfigurationDesc oneSpark()
{
    return fileOf({emissionOf({cellOf("spark", 8, 8)})});
}

class PSConfigurationTest : public ParticleTest
{
};

// One damaged header and the refusal it must cause. The change is made to the description before
// it is written, so the reader meets the wrong number in the file itself.
struct HeaderRow
{
    const char* name;
    // A plain function pointer is enough because the table's lambdas capture nothing; one with a
    // capture would not convert to it.
    void (*change)(ConfigurationDesc&);
    // Picks the handler the test must end up in: true for the file format exceptions, false for
    // the file version ones.
    bool structure;       // else the version
    const char* expected; // the text before the file's name
};

// Versions print in hexadecimal, right-aligned to one column: 0x1f shows as "1f" with one space
// less before it than "4" has. The curve rows expect T_Graph at the front because the curve reader
// throws its own exception types. In the rows on the emitters, emitter.emitter is the inner
// PS_Emitter block and emitter alone the PS_ParticleEmitter around it.
const HeaderRow kHeaders[] = {
    {"configuration id", [](ConfigurationDesc& d) { d.header.id = 0x61; }, true,
     "PS_ParticleSystem: Invalid File Structure in PS_Configuration\nin "},
    {"configuration version", [](ConfigurationDesc& d) { d.header.version = 4; }, false,
     "PS_ParticleSystem: Invalid File Version in PS_Configuration\nCurrent:        4  Expected:        5\nin "},
    {"system id", [](ConfigurationDesc& d) { d.system.header.id = 0x30; }, true,
     "PS_ParticleSystem: Invalid File Structure in PS_System\nin "},
    {"system version", [](ConfigurationDesc& d) { d.system.header.version = 2; }, false,
     "PS_ParticleSystem: Invalid File Version in PS_System\nCurrent:        2  Expected:        1\nin "},
    {"system element id", [](ConfigurationDesc& d) { d.system.element.header.id = 0x21; }, true,
     "PS_ParticleSystem: Invalid File Structure in PS_Element\nin "},
    {"particle element version",
     [](ConfigurationDesc& d) { d.system.emissions[0].particle.element.header.version = 2; }, false,
     "PS_ParticleSystem: Invalid File Version in PS_Element\nCurrent:        2  Expected:        3\nin "},
    {"particle id", [](ConfigurationDesc& d) { d.system.emissions[0].particle.header.id = 0x31; }, true,
     "PS_ParticleSystem: Invalid File Structure in PS_Particle\nin "},
    {"particle version", [](ConfigurationDesc& d) { d.system.emissions[0].particle.header.version = 0x1f; }, false,
     "PS_ParticleSystem: Invalid File Version in PS_Particle\nCurrent:       1f  Expected:        4\nin "},
    {"emitter id", [](ConfigurationDesc& d) { d.system.emissions[0].emitter.emitter.header.id = 0x20; }, true,
     "PS_ParticleSystem: Invalid File Structure in PS_Emitter\nin "},
    {"emitter version", [](ConfigurationDesc& d) { d.system.emissions[0].emitter.emitter.header.version = 4; }, false,
     "PS_ParticleSystem: Invalid File Version in PS_Emitter\nCurrent:        4  Expected:        5\nin "},
    {"particle emitter id", [](ConfigurationDesc& d) { d.system.emissions[0].emitter.header.id = 0x41; }, true,
     "PS_ParticleSystem: Invalid File Structure in PS_ParticleEmitter\nin "},
    {"particle emitter version", [](ConfigurationDesc& d) { d.system.emissions[0].emitter.header.version = 1; }, false,
     "PS_ParticleSystem: Invalid File Version in PS_ParticleEmitter\nCurrent:        1  Expected:        2\nin "},
    {"curve id", [](ConfigurationDesc& d) { d.system.emissions[0].particle.alphaCurve.header.id = 0x70; }, true,
     "T_Graph: Invalid File Structure in T_Graph\nin "},
    {"curve version", [](ConfigurationDesc& d) { d.system.emissions[0].emitter.lightRangeCurve.header.version = 2; },
     false, "T_Graph: Invalid File Version in T_Graph\nCurrent:        2  Expected:        3\nin "},
};

// The constructor does the reading, so building a system is enough to meet the damaged header.
// Which handler runs shows the kind of refusal, and the text is compared once after them all.
TEST_F(PSConfigurationTest, everyBlockRefusesAnotherIdentifierOrVersionNamingItselfAndTheFile)
{
    for (const HeaderRow& row : kHeaders) {
        SCOPED_TRACE(row.name);
        ConfigurationDesc file = oneSpark();
        row.change(file);
        const std::string path = write(file, "broken.ps");
        // Declared outside the try so that one comparison serves all four handlers. If the file
        // loads, it stays empty and that comparison fails as well.
        std::string text;
        try {
            PS_ParticleSystem system(path.c_str(), PS_ParticleSystem::kGravity);
            // Reached just when the constructor did not throw.
            ADD_FAILURE() << "it loaded";
        } catch (PS_FileFormatException* e) {
            // Entering this handler already proves a structure refusal; the flag proves the row
            // asked for one. A wrong version reported as a wrong structure fails here, whatever
            // its text.
            EXPECT_TRUE(row.structure);
            text = e->getErrorMessage();
        } catch (PS_FileVersionException* e) {
            EXPECT_FALSE(row.structure);
            // The PS_ exceptions and the T_Graph ones are caught by separate pointer types, so
            // each kind needs a handler of its own even though the bodies are alike.
            text = e->getErrorMessage();
        } catch (T_GraphFileFormatException* e) {
            EXPECT_TRUE(row.structure);
            text = e->getErrorMessage();
        } catch (T_GraphFileVersionException* e) {
            EXPECT_FALSE(row.structure);
            text = e->getErrorMessage();
        }
        // The whole text must match: the expected part ends in "in " and the path follows, with
        // nothing after it.
        EXPECT_EQ(text, row.expected + path);
        EXPECT_EQ(PS_TextureCombiner::find(), nullptr) << "a refused file leaves nothing behind";
    }
}

// One count, size or image the reader must refuse. The block is the reader that has to notice it,
// and the fragment is a piece of the reason, so the rest of the wording is left open, unlike in
// the header rows.
struct BoundRow
{
    const char* name;
    void (*change)(ConfigurationDesc&);
    const char* block;
    const char* fragment;
};

// The overrides put a number in the file that its contents do not bear out: the file holds one
// emission while its count says 1000000. Too large and negative numbers have rows of their own,
// since a check against the remaining bytes alone could let -1 through. The shift 1 << 20 is the
// 1048576 of the expected text.
const BoundRow kBounds[] = {
    {"an emission count beyond the bytes", [](ConfigurationDesc& d) { d.system.countOverride = 1000000; }, "PS_System",
     "emission count 1000000 does not fit"},
    {"a negative emission count", [](ConfigurationDesc& d) { d.system.countOverride = -1; }, "PS_System",
     "emission count -1"},
    {"a variant count beyond the bytes",
     [](ConfigurationDesc& d) { d.system.emissions[0].particle.variantCountOverride = 5000; }, "PS_Particle",
     "variant count 5000 does not fit"},
    {"a negative image size",
     [](ConfigurationDesc& d) { d.system.emissions[0].particle.variants[0].cells[0].colour.sizeOverride = -4; },
     "PS_Particle", "image size -4"},
    {"an image size beyond the bytes",
     [](ConfigurationDesc& d) { d.system.emissions[0].particle.variants[0].cells[0].alpha.sizeOverride = 1 << 20; },
     "PS_Particle", "image size 1048576 does not fit"},
    {"frame count 0", [](ConfigurationDesc& d) { d.system.emissions[0].particle.variants[0].frameCountOverride = 0; },
     "PS_Particle", "frame count 0, at least 1"},
    {"images per frame 0", [](ConfigurationDesc& d) { d.system.emissions[0].particle.imagesPerFrame = 0; },
     "PS_Particle", "images per frame 0, at least 1"},
    {"maxParticles 70000", [](ConfigurationDesc& d) { d.maxParticles = 70000; }, "PS_Configuration",
     "maxParticles 70000, at most 65536"},
    {"an image that does not decode",
     [](ConfigurationDesc& d) {
         // The name and the size are in order here, so the bounds checks pass and the decoder has
         // to refuse. The round brackets make forty bytes of 0xAB; braces would make a list of two
         // values.
         d.system.emissions[0].particle.variants[0].cells[0].colour = {"broken.tga", Bytes(40, 0xAB)};
     },
     "PS_Particle", "image \"broken.tga\" does not decode"},
    {"an image of a format no decoder knows",
     [](ConfigurationDesc& d) { d.system.emissions[0].particle.variants[0].cells[0].colour.name = "spark.xyz"; },
     "PS_Particle", "image \"spark.xyz\" does not decode"},
    {"an image larger than the driver's textures",
     [](ConfigurationDesc& d) { d.system.emissions[0].particle.variants[0].cells[0] = cellOf("wide", 300, 8); },
     "PS_Particle", "image \"wide.tga\" of 300x8 does not fit on a page of at most 256x256"},
    {"an alpha image of another size",
     [](ConfigurationDesc& d) {
         // Both images decode, 4x4 and 8x8, so just the comparison of their sizes can refuse the
         // cell.
         d.system.emissions[0].particle.variants[0].cells[0].alpha = solidImage("small_alpha.tga", 4, 4, 1, 1, 1);
     },
     "PS_Particle", "alpha image \"small_alpha.tga\" of 4x4 does not match image \"spark.tga\" of 8x8"},
};

TEST_F(PSConfigurationTest, countsAndSizesTheFileCannotHoldAreRefusedNamingTheBlockAndTheFile)
{
    for (const BoundRow& row : kBounds) {
        SCOPED_TRACE(row.name);
        ConfigurationDesc file = oneSpark();
        row.change(file);
        const std::string path = write(file, "bounds.ps");
        // Taken after the file is written, so that the writer's own allocations stay out of the
        // difference.
        const long long before = O_Memory::getNewCount();
        const std::string text = refusalOf<PS_FileFormatException>(path);
        // A reader that made an object for each of 1000000 claimed emissions, or of 5000 variants,
        // would go far past 1000; the margin covers what reading up to the refusal needs.
        EXPECT_LT(O_Memory::getNewCount() - before, 1000) << "refused before the counts were allocated";
        // Searching backwards from position 0 can match just at the very start, so a result of 0
        // means the text begins with path, block and colon.
        EXPECT_EQ(text.rfind(path + ": " + row.block + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        EXPECT_EQ(PS_TextureCombiner::find(), nullptr);
    }
}

TEST_F(PSConfigurationTest, aFileCutShortFailsNamingTheFile)
{
    const Bytes whole = bytes(oneSpark());
    // The cuts go from a single int to a file that lacks its last byte, so the final read has to
    // notice the end too. Each length must stay within the whole file, or the copy below would run
    // past its end. The casts give the list one type, which the loop needs to deduce it.
    for (const std::size_t keep : {std::size_t(4), std::size_t(100), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(keep);
        const std::string path = writeBytes(Bytes(whole.begin(), whole.begin() + long(keep)), "cut.ps");
        // The general exception type is asked for because a cut may be noticed by a failed read or
        // by a check of a count or size, depending on where it falls.
        const std::string text = refusalOf<O_Exception>(path);
        EXPECT_NE(text.find(path), std::string::npos) << text;
    }
}

// The file's name and its images' names come from content: a refusal repeats them with their unprintable bytes
// escaped, whichever check refuses.
TEST_F(PSConfigurationTest, refusalsRepeatTheFileAndImageNamesWithTheirUnprintableBytesEscaped)
{
    struct Row
    {
        const char* name;
        void (*change)(ConfigurationDesc&);
        const char* fragment;
    };
    // The rows take different ways to a refusal: a version text, a bounds text with no image name,
    // and texts with one and with two image names. Each builds its message from names that hold
    // raw bytes.
    const Row rows[] = {
        {"a block of another version", [](ConfigurationDesc& d) { d.system.header.version = 2; },
         "in PS_System\nCurrent:        2  Expected:        1\nin "},
        {"a count the file cannot hold", [](ConfigurationDesc& d) { d.system.countOverride = -1; },
         ": PS_System: emission count -1"},
        {"an image too large for a page",
         [](ConfigurationDesc& d) {
             // The hexadecimal escape in the literal ends at the bracket, which is no hexadecimal
             // digit, so the name holds one byte 0x1b followed by "[2J". The expected text has the
             // backslash and "x1b" as four ordinary characters.
             d.system.emissions[0].particle.variants[0].cells[0] = cellOf("Bad\x1b[2J", 300, 8);
         },
         "image \"Bad\\x1b[2J.tga\" of 300x8 does not fit"},
        {"an alpha image of another size",
         [](ConfigurationDesc& d) {
             // Both the colour and the alpha image get an unprintable byte, 0x1b and 0x7f, as this
             // refusal names the two and has to escape each. The 4x4 against 8x8 brings the
             // refusal about.
             d.system.emissions[0].particle.variants[0].cells[0] = cellOf("Bad\x1b[2J", 8, 8);
             d.system.emissions[0].particle.variants[0].cells[0].alpha = solidImage("a\x7f.tga", 4, 4, 1, 1, 1);
         },
         "alpha image \"a\\x7f.tga\" of 4x4 does not match image \"Bad\\x1b[2J.tga\" of 8x8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigurationDesc file = oneSpark();
        row.change(file);
        // The file's own name carries the byte in every row, so the rows without a bad image name
        // still test the escaping of the path.
        const std::string path = write(file, "Bad\x1b[2J.ps");
        // The rows end in different exception types, a version one and format ones, so the general
        // type is expected here.
        const std::string text = refusalOf<O_Exception>(path);
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        EXPECT_NE(text.find("Bad\\x1b[2J.ps"), std::string::npos) << text;
        // Looks for either raw byte anywhere in the text, which also catches a message that holds
        // a name twice, once escaped and once as it was.
        EXPECT_EQ(text.find_first_of("\x1b\x7f"), std::string::npos) << text;
    }
}

TEST_F(PSConfigurationTest, aSystemWithoutEmissionsLoadsWithoutEmitters)
{
    PS_ParticleSystem& system = load(fileOf({}));
    // Stops the test here if loading failed, because the lines below go through the configuration.
    ASSERT_TRUE(system.isLoaded());
    EXPECT_EQ(system.getConfiguration()->system.getEmissionCount(), 0);
    EXPECT_EQ(system.getEmitters()->getCount(), 0);
    EXPECT_TRUE(system.getConfiguration()->materials.empty());
}

TEST_F(PSConfigurationTest, aParticleWithoutVariantsReadsNoCellAndGetsNoEmitter)
{
    EmissionDesc empty = emissionOf({});
    empty.particle.variants.clear();
    // The two lifetimes, 7 and 3, act as markers: a reader that took a cell too many or too few
    // for the empty particle would find other bytes where they stand.
    empty.emitter.emitter.lifetimeBase = 7.0f;
    EmissionDesc spark = emissionOf({cellOf("spark", 8, 8)});
    spark.emitter.emitter.lifetimeBase = 3.0f;
    PS_ParticleSystem& system = load(fileOf({std::move(empty), std::move(spark)}));
    const PS_System& description = system.getConfiguration()->system;
    ASSERT_EQ(description.getEmissionCount(), 2);
    EXPECT_EQ(description.getEmission(0).particle->variantCount, 0);
    EXPECT_FLOAT_EQ(description.getEmission(0).emitter->lifetimeBase, 7.0f) << "its emitter is read all the same";
    EXPECT_FLOAT_EQ(description.getEmission(1).emitter->lifetimeBase, 3.0f) << "the next emission reads in step";
    ASSERT_EQ(system.getEmitters()->getCount(), 1);
    // Runtime emitters are numbered without the emissions that get none: emitter 0 here belongs to
    // emission 1. The addresses are compared, so the emitter must point into the shared
    // description and not at a copy.
    EXPECT_EQ(system.getEmitters()->getEmitter(0).getEmission(), &description.getEmission(1));
}

TEST_F(PSConfigurationTest, onlyColourModeZeroCarriesAlphaImages)
{
    struct Row
    {
        int colourMode;
        int blendMode;
        const char* alphaName;
    };
    // Colour mode 7 is expected to give blend mode 2, the same as colour mode 2, while 0 and 1
    // keep their own number. An alpha name is expected for mode 0 alone.
    for (const Row row : {Row{0, 0, "spark_alpha.tga"}, Row{1, 1, ""}, Row{2, 2, ""}, Row{7, 2, ""}}) {
        SCOPED_TRACE(row.colourMode);
        ConfigurationDesc file = fileOf({emissionOf({cellOf("spark", 8, 8, row.colourMode)}, row.colourMode)});
        // A marker as in the test above: a reader that looked for an alpha image in a mode that
        // stores none would take the emitter's bytes for it, and 2.5 would not arrive.
        file.system.emissions[0].emitter.emitter.lifetimeBase = 2.5f;
        PS_ParticleSystem& system = load(file, "mode" + std::to_string(row.colourMode) + ".ps");
        const PS_Emission& emission = system.getConfiguration()->system.getEmission(0);
        EXPECT_FLOAT_EQ(emission.emitter->lifetimeBase, 2.5f) << "the cells took exactly their bytes";
        const PS_CombinedTexture* entry = emission.particle->variants[0].entries[0];
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->colourName, "spark.tga");
        EXPECT_EQ(entry->alphaName, row.alphaName);
        EXPECT_EQ(entry->blendMode, row.blendMode);
        EXPECT_EQ(entry->page->blendMode, row.blendMode);
        // Ends this mode's system before the next one loads. The references and the entry pointer
        // taken above are dead from here on, so it has to stay last.
        m_systems.clear();
    }
}

// Neighbouring fields mostly get values that differ, so two fields read in the wrong order show
// up. The numbers are exact in binary, such as 0.5 and 0.25, which is why plain equality will do
// for floats.
TEST_F(PSConfigurationTest, theDescriptionHoldsTheValuesInBlockOrder)
{
    ConfigurationDesc file = oneSpark();
    file.maxParticles = 12;
    file.localSpace = 1;
    file.particleMode = 2;
    ParticleDesc& p = file.system.emissions[0].particle;
    // In order: gravity factor, drag speed mode, drag size mode and drag factor, as the checks on
    // the particle below take them apart again.
    p.element = {0.5f, 1, 2, 0.25f};
    p.frameMode = 1;
    p.framesPerSecond = 12.0f;
    p.rotationMin = -10.0f;
    p.rotationMax = 30.0f;
    p.flags = 9;
    EmitterDesc& e = file.system.emissions[0].emitter.emitter;
    e.velocitySpread = V3(1, 2, 3);
    e.emitterOffset = V3(4, 5, 6);
    e.looping = 1;
    e.shape = 1;
    e.innerRadius = 0.5f;
    e.outerRadius = 2.0f;
    // The corners are mirror images, so exchanging them or losing a sign fails the checks.
    e.boxCorner1 = V3(-1, -2, -3);
    e.boxCorner2 = V3(1, 2, 3);
    // The light settings sit in the outer emitter block, the movement and shape values in the
    // inner one. Once loaded, both are read from the same PS_ParticleEmitter.
    file.system.emissions[0].emitter.lightEnabled = 1;
    file.system.emissions[0].emitter.lightOffset = V3(0, 1, 0);
    PS_ParticleSystem& system = load(file);
    const PS_Configuration& c = *system.getConfiguration();
    EXPECT_EQ(c.maxParticles, 12u);
    EXPECT_EQ(c.localSpace, 1);
    EXPECT_EQ(c.particleMode, 2);
    EXPECT_EQ(system.m_particleMode, 2) << "handed to the engine object";
    // The particle store takes its size from the file's maxParticles.
    EXPECT_EQ(system.getParticleCapacity(), 12);
    const PS_Particle& particle = *c.system.getEmission(0).particle;
    EXPECT_EQ(particle.gravityFactor, 0.5f);
    EXPECT_EQ(particle.dragSpeedMode, 1);
    EXPECT_EQ(particle.dragSizeMode, 2);
    EXPECT_EQ(particle.dragFactor, 0.25f);
    EXPECT_EQ(particle.frameMode, 1);
    EXPECT_EQ(particle.framesPerSecond, 12.0f);
    EXPECT_EQ(particle.rotationMin, -10.0f);
    EXPECT_EQ(particle.rotationMax, 30.0f);
    EXPECT_EQ(particle.flags, 9u);
    const PS_ParticleEmitter& emitter = *c.system.getEmission(0).emitter;
    EXPECT_EQ(emitter.velocitySpread, V3(1, 2, 3));
    EXPECT_EQ(emitter.emitterOffset, V3(4, 5, 6));
    EXPECT_EQ(emitter.looping, 1);
    EXPECT_EQ(emitter.shape, 1);
    EXPECT_EQ(emitter.innerRadius, 0.5f);
    EXPECT_EQ(emitter.outerRadius, 2.0f);
    EXPECT_EQ(emitter.boxCorner1, V3(-1, -2, -3));
    EXPECT_EQ(emitter.boxCorner2, V3(1, 2, 3));
    EXPECT_EQ(emitter.lightEnabled, 1);
    EXPECT_EQ(emitter.lightOffset, V3(0, 1, 0));
}
} // namespace
