/*
 * Draws simple pictures in memory, with sizes and colours fixed in the code, and saves them at the
 * names that the game's settings and scripts give. Each public generate function parses one or
 * more scripts, opens blocks with O_ScriptLock, gets a name through valueOf or a settings object,
 * and hands picture and name to writeImage. The open block is shared state: valueOf and count()
 * answer for whichever block is open at that moment, so the lifetimes of the locks decide what is
 * read. An empty name means there is nothing to write. The results are counts of successful
 * writes, not of distinct files.
 */
#include "tools/picturegen/PictureGenerator.h"

#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_LoadingScreenConfig.h"
#include "settings/Duskfall_ParentalLockConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "tools/picturegen/PictureFiles.h"

#include "O_Compat.h"
#include "O_Script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace picturegen {

bool writeImage(const G_Image& image, const std::filesystem::path& dataFolder, const std::os& name)
{
    // Works on a copy, so the warning below can still print the name as the script spelled it.
    std::string text(name.c_str());
    std::replace(text.begin(), text.end(), '\\', '/');
    // Normalising first folds inner steps, so looking at the first component is enough to find a
    // climb: "a/../b.tga" becomes "b.tga" and passes, while "a/../../b.tga" becomes "../b.tga" and
    // is refused.
    const std::filesystem::path relative = std::filesystem::path(text).lexically_normal();
    // The test for empty text has to come first: an empty path has no first component, so begin()
    // could not be dereferenced.
    if (text.empty() || relative.is_absolute() || *relative.begin() == "..") {
        std::fprintf(stderr, "picturegen: \"%s\" is not a file below the data folder; skipped\n", name.c_str());
        return false;
    }
    const std::filesystem::path target = dataFolder / relative;
    // A script may name folders that do not exist yet. If they cannot be created this throws
    // filesystem_error, which ends the run through the handler in main.
    std::filesystem::create_directories(target.parent_path());
    image.save(target.string().c_str());
    return true;
}

std::os valueOf(O_Script& script, const char* key)
{
    // The first line whose key matches wins; later lines with the same key are not looked at.
    for (int i = 0; i < script.countLvalues(); ++i) {
        if (_stricmp(script.getLvalue(i), key) == 0) {
            std::string value = script.getAssignment(i);
            // The length test keeps a lone quote from counting as both the opening and the closing
            // one. One pair is removed: the 7 characters "a.tga" with quotes become the 5 from
            // index 1. A value of two quotes becomes empty, which callers treat just like a
            // missing key.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return std::os(value.c_str());
        }
    }
    return std::os();
}

namespace {
// Clamps before narrowing, because the cast alone would wrap: 300 would become 44 instead of 255.
unsigned char channel(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

int writeLevelScreens(const std::filesystem::path& levelsScript, const std::filesystem::path& levelsFolder)
{
    O_Script script(levelsScript.string().c_str());
    int written = 0;
    for (int level = 0; level < script.count(); ++level) {
        O_ScriptLock block(script, level);
        // Tested before the lock is taken, so a block without properties is passed over. It still
        // uses up its index, which the tint below depends on.
        if (script.count("Properties") == 0) {
            continue;
        }
        O_ScriptLock properties(script, "Properties");
        const std::os picture = valueOf(script, "LoadingScreen");
        if (!picture.empty()) {
            // The picture lies in the level's own folder: Directory "Town" and LoadingScreen
            // "load.tga" give "Town/load.tga" below the levels folder.
            const std::os name = valueOf(script, "Directory") + "/" + picture;
            // The blue part cycles through 160, 120 and 80 with the block's index, so neighbouring
            // levels get screens that can be told apart.
            written += writeImage(makeScreen(120, 90, 160 - 40 * (level % 3)), levelsFolder, name) ? 1 : 0;
        }
    }
    return written;
}

// Writes, for each key the open block gives a name under, its picture at that name below folder; returns how many
// were written.
int writeNamedPictures(O_Script& script, std::initializer_list<std::pair<const char*, const G_Image*>> pictures,
                       const std::filesystem::path& folder)
{
    int written = 0;
    // The pairs hold pointers, so one drawn picture can serve many names without being copied. The
    // caller owns the pictures and must keep them alive during the call.
    for (const auto& [key, image] : pictures) {
        const std::os name = valueOf(script, key);
        if (!name.empty()) {
            written += writeImage(*image, folder, name) ? 1 : 0;
        }
    }
    return written;
}

// A round mark, darkest in the middle, whose alpha fades out softly towards its rim; pixels beyond the rim are
// transparent.
void makeRoundMark(int size, int red, int green, int blue, G_Image& colour, G_Image& alpha)
{
    colour = G_Image(size, size);
    alpha = G_Image(size, size);
    // For an even size the centre falls between two pixels: 15.5 for 32. Dividing by centre + 0.5,
    // here 16, puts the outermost pixel centres at about 0.97 of the radius, just inside the rim.
    const float centre = (static_cast<float>(size) - 1.0f) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) - centre) / (centre + 0.5f);
            const float dy = (static_cast<float>(y) - centre) / (centre + 0.5f);
            // Corners lie beyond the rim, at up to about 1.4. Capping r at 1 keeps shade from
            // exceeding 1, so the casts below stay within a byte for inputs of 0 to 255.
            const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // Brightness rises from 0.4 in the middle to 1 at the rim: in a mark of 32 pixels, a
            // channel of 40 is 17 beside the centre and 40 at the rim.
            const float shade = 0.4f + 0.6f * r;
            unsigned char* pixel = colour.getPixel(x, y);
            pixel[0] = static_cast<unsigned char>(static_cast<float>(red) * shade);
            pixel[1] = static_cast<unsigned char>(static_cast<float>(green) * shade);
            pixel[2] = static_cast<unsigned char>(static_cast<float>(blue) * shade);
            pixel[3] = 255;
            // Opaque up to 0.6 of the radius, then a straight fall to 0 at the rim. Both parts
            // give 1 at r = 0.6, so there is no visible step; r = 0.8 gives a cover of 0.5 and a
            // mask value of 127.
            const float cover = r < 0.6f ? 1.0f : std::max(0.0f, (1.0f - r) / 0.4f);
            const unsigned char a = static_cast<unsigned char>(255.0f * cover);
            unsigned char* mask = alpha.getPixel(x, y);
            // The mask is stored as grey in the colour bytes; the alpha picture's own fourth byte
            // stays opaque.
            mask[0] = mask[1] = mask[2] = a;
            mask[3] = 255;
        }
    }
}

// A character shadow: an even dark colour, and an alpha picture that is darkest in the middle and fades to nothing at
// the edge of the oval that fills the picture across and spans stretch of it lengthwise (1: a circle). Beyond the
// oval, and along the picture's border, the alpha is 0, so the clamped texture leaves no mark outside the shadow.
void makeShadow(int size, float stretch, G_Image& colour, G_Image& alpha)
{
    colour = G_Image(size, size);
    alpha = G_Image(size, size);
    const float centre = (static_cast<float>(size) - 1.0f) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) - centre) / (centre + 0.5f);
            // Scaling only the vertical radius turns the circle into an oval. With size 64 and
            // stretch 0.6 it reaches 32 pixels to either side of the centre but 19.2 above and
            // below it.
            const float dy = (static_cast<float>(y) - centre) / ((centre + 0.5f) * stretch);
            const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            unsigned char* pixel = colour.getPixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = 16;
            pixel[3] = 255;
            // The falloff alone does not reach 0 at the border: for size 64 and stretch 1, the
            // pixel at (0, 31) would still get 6. A clamped texture would drag that value outwards
            // as a streak, so the border is forced to 0.
            const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            const float cover = border ? 0.0f : 1.0f - r * r;
            // The peak is 200 rather than 255, so the ground still shows through the middle of the
            // shadow. Halfway out, r = 0.5 gives a cover of 0.75 and a value of 150.
            const unsigned char a = static_cast<unsigned char>(200.0f * cover);
            unsigned char* mask = alpha.getPixel(x, y);
            mask[0] = mask[1] = mask[2] = a;
            mask[3] = 255;
        }
    }
}

// The pictures of the settings' character block: the shadow under the whole character (round) and the one under
// each foot (longer than wide).
int writeShadowPictures(O_Script& script, const std::filesystem::path& dataFolder)
{
    // Settings without this block are accepted and simply yield no shadows; the settings object is
    // not built for them.
    if (script.count("character") == 0) {
        return 0;
    }
    const Duskfall_CharacterConfig character(script);
    constexpr int kSize = 64;
    G_Image single;
    G_Image singleAlpha;
    makeShadow(kSize, 1.0f, single, singleAlpha);
    G_Image foot;
    G_Image footAlpha;
    makeShadow(kSize, 0.6f, foot, footAlpha);
    // The array points at the strings inside character and at the local pictures, so those must
    // outlive the loop below.
    const std::pair<const G_Image*, const std::os*> pictures[] = {
        {&single, &character.getSingleShadowFilename()},
        {&singleAlpha, &character.getSingleShadowAlphaFilename()},
        {&foot, &character.getFootShadowFilename()},
        {&footAlpha, &character.getFootShadowAlphaFilename()},
    };
    int written = 0;
    for (const auto& [image, name] : pictures) {
        if (!name->empty()) {
            written += writeImage(*image, dataFolder, *name) ? 1 : 0;
        }
    }
    return written;
}

// Bullet holes are dark round marks of 32 pixels (64 on concrete); blood is a dark red splat of 64.
int writeDecalTextures(const std::filesystem::path& decalsScript, const std::filesystem::path& decalsFolder)
{
    // The three pairs of colour and alpha are drawn once, before the scripts are walked, and
    // reused for all decals.
    G_Image hole;
    G_Image holeAlpha;
    makeRoundMark(32, 40, 36, 32, hole, holeAlpha);
    G_Image bigHole;
    G_Image bigHoleAlpha;
    makeRoundMark(64, 48, 46, 44, bigHole, bigHoleAlpha);
    G_Image splat;
    G_Image splatAlpha;
    makeRoundMark(64, 110, 8, 8, splat, splatAlpha);
    O_Script script(decalsScript.string().c_str());
    int written = 0;
    for (int decal = 0; decal < script.count(); ++decal) {
        O_ScriptLock block(script, decal);
        if (script.count("Materials") == 0) {
            continue;
        }
        // Must be read before "Materials" is opened, because getBlockName tells the name of the
        // block that is open now.
        const bool blood = o_striequal(script.getBlockName(), "BloodSplat");
        O_ScriptLock materials(script, "Materials");
        // With "Materials" open, count() gives the number of its material blocks, no longer the
        // number of decals.
        for (int material = 0; material < script.count(); ++material) {
            O_ScriptLock texture(script, material);
            const bool concrete = o_striequal(script.getBlockName(), "concrete");
            // Blood is decided by the decal and comes before the material, so a blood splat on
            // concrete still gets the splat. The alpha below must be chosen by the same
            // conditions, or the sizes of the pair would differ.
            const G_Image* mark = blood ? &splat : concrete ? &bigHole : &hole;
            const G_Image* alpha = blood ? &splatAlpha : concrete ? &bigHoleAlpha : &holeAlpha;
            written += writeNamedPictures(script, {{"Filename", mark}, {"AlphaFilename", alpha}}, decalsFolder);
        }
    }
    return written;
}

// The surface materials' detail textures, named from the data folder: the program's current folder while a level
// loads them.
int writeDetailTextures(const std::filesystem::path& materialsScript, const std::filesystem::path& dataFolder)
{
    constexpr int kSize = 64;
    // One grey pair serves all materials. A name used by several materials is saved again with the
    // same content, and counted each time.
    const G_Image detail = makeBar(kSize, kSize, 140, 140, 135);
    const G_Image alpha = makeBarAlpha(kSize, kSize);
    O_Script script(materialsScript.string().c_str());
    int written = 0;
    for (int material = 0; material < script.count(); ++material) {
        O_ScriptLock block(script, material);
        written += writeNamedPictures(script, {{"DetailColorTextureName", &detail}, {"DetailAlphaTextureName", &alpha}},
                                      dataFolder);
    }
    return written;
}
} // namespace

G_Image makeScreen(int red, int green, int blue)
{
    G_Image image(640, 480);
    for (int y = 0; y < image.getHeight(); ++y) {
        // Shade grows from 40 in row 0 to 199 in row 479, since 479 * 160 / 480 is 159 in whole
        // numbers.
        const int shade = 40 + y * 160 / image.getHeight();
        for (int x = 0; x < image.getWidth(); ++x) {
            // Lightens a line at every 64th column and row. In row 0, a red of 120 gives 120 * 40
            // / 255 = 18, plus 24 for the grid line, so 42.
            const int grid = (x % 64 == 0 || y % 64 == 0) ? 24 : 0;
            unsigned char* pixel = image.getPixel(x, y);
            pixel[0] = channel(blue * shade / 255 + grid);
            pixel[1] = channel(green * shade / 255 + grid);
            pixel[2] = channel(red * shade / 255 + grid);
            pixel[3] = 255;
        }
    }
    return image;
}

// The light falls evenly from 255 in row 0 to 159 in the last row, so a channel of 200 ends at
// 124. A height of 1 uses a divisor of 1 instead of 0 and keeps full light.
G_Image makeBar(int width, int height, int red, int green, int blue)
{
    G_Image image(width, height);
    for (int y = 0; y < height; ++y) {
        // Lighter towards the top edge, so the bar reads as raised.
        const int light = 255 - y * 96 / std::max(1, height - 1);
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = image.getPixel(x, y);
            pixel[0] = channel(blue * light / 255);
            pixel[1] = channel(green * light / 255);
            pixel[2] = channel(red * light / 255);
            pixel[3] = 255;
        }
    }
    return image;
}

G_Image makeBarAlpha(int width, int height)
{
    G_Image image(width, height);
    // The fade is half the height wide, on the sides as well as at top and bottom. At least 1,
    // because a height of 1 would otherwise divide by zero below.
    const int edge = std::max(1, height / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int fromEdge = std::min({x, width - 1 - x, y, height - 1 - y});
            // The border starts at 96, so it stays partly visible, and values rise inwards. With a
            // height of 16, edge is 8 and the innermost pixels are 7 from the border: 96 + 7 * 159
            // / 8 = 235. Thus even heights stop just short of 255.
            const unsigned char value = channel(fromEdge >= edge ? 255 : 96 + fromEdge * 159 / edge);
            unsigned char* pixel = image.getPixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = value;
            pixel[3] = 255;
        }
    }
    return image;
}

int generate(const std::filesystem::path& globalConfig, const std::filesystem::path& dataFolder)
{
    // Parsed once: the three settings objects and the shadow pictures at the end all read this
    // same script.
    O_Script script(globalConfig.string().c_str());
    const Duskfall_LoadingScreenConfig settings(script);
    const Duskfall_SaveGameConfig saveGames(script);
    const Duskfall_ParentalLockConfig parentalLock(script);
    constexpr int kBarWidth = 256;
    // Every level load reads both replacement textures, whether the lock is on or not.
    constexpr int kReplaceSize = 64;
    constexpr int kBarHeight = 16;
    const G_Image alpha = makeBarAlpha(kBarWidth, kBarHeight);
    // The menu's default background, which menu.txt names from the content root.
    const std::os menuBackground("Pictures\\MenuBackground.tga");
    // The names are pointers into the settings objects and menuBackground, which must therefore
    // outlive this array. The pictures are held by value, so both bars get their own copy of
    // alpha.
    const std::pair<G_Image, const std::os*> pictures[] = {
        {makeScreen(90, 120, 200), &settings.getMenuLoadingScreen()},
        {makeScreen(200, 150, 60), &settings.getAINetworkCalculationScreen()},
        {makeScreen(150, 60, 60), &settings.getGameExitScreen()},
        {makeScreen(60, 160, 90), &saveGames.getSaveScreen()},
        {makeScreen(120, 40, 110), &menuBackground},
        {makeBar(kBarWidth, kBarHeight, 230, 200, 90), &settings.getProgressBar1Filename()},
        {alpha, &settings.getProgressBar1AlphaFilename()},
        {makeBar(kBarWidth, kBarHeight, 70, 70, 80), &settings.getProgressBar2Filename()},
        {alpha, &settings.getProgressBar2AlphaFilename()},
        {makeBar(kReplaceSize, kReplaceSize, 128, 128, 128), &parentalLock.getAdultContentReplaceTexture()},
        {makeBarAlpha(kReplaceSize, kReplaceSize), &parentalLock.getAdultContentReplaceAlphaTexture()},
    };
    int written = 0;
    for (const auto& [image, name] : pictures) {
        // An empty alpha name means the bar has none.
        if (!name->empty()) {
            written += writeImage(image, dataFolder, *name) ? 1 : 0;
        }
    }
    return written + writeShadowPictures(script, dataFolder);
}

int generateSharedDBPictures(const std::filesystem::path& sourceSharedDB, const std::filesystem::path& targetSharedDB)
{
    // The detail textures go to the parent of targetSharedDB, since their names start at the data
    // folder. The path must not end in a separator, or parent_path would give the same folder
    // again.
    return writeLevelScreens(sourceSharedDB / "Levels" / "Levels.txt", targetSharedDB / "Levels") +
           writeDecalTextures(sourceSharedDB / "Decals" / "Decals.txt", targetSharedDB / "Decals") +
           writeDetailTextures(sourceSharedDB / "Materials.txt", targetSharedDB.parent_path());
}

int generateConsolePictures(const std::filesystem::path& consoleScript, const std::filesystem::path& consoleFolder)
{
    constexpr int kWidth = 16;
    constexpr int kHeight = 64;
    O_Script script(consoleScript.string().c_str());
    // Stays open until the function returns, because the keys are looked up in the loop below.
    const O_ScriptLock general(script, "general");
    const G_Image alpha = makeBarAlpha(kWidth, kHeight);
    const std::pair<G_Image, const char*> pictures[] = {
        {makeBar(kWidth, kHeight, 200, 200, 210), "scrollBarFilename"},
        {alpha, "scrollBarAlphaFilename"},
        {makeBar(kWidth, kHeight, 50, 50, 60), "scrollBarBackgroundFilename"},
        {alpha, "scrollBarBackgroundAlphaFilename"},
    };
    int written = 0;
    for (const auto& [image, key] : pictures) {
        const std::os name = valueOf(script, key);
        if (!name.empty()) {
            written += writeImage(image, consoleFolder, name) ? 1 : 0;
        }
    }
    return written;
}

int generateGraphicNovelPictures(const std::filesystem::path& novelScript, const std::filesystem::path& novelFolder)
{
    constexpr int kButtonWidth = 64;
    constexpr int kButtonHeight = 40;
    constexpr int kCursorSide = 16;
    O_Script script(novelScript.string().c_str());
    int written = 0;
    // Reads the key from whichever block is open at the time of the call, so the right lock must
    // be held around each use.
    const auto write = [&](const G_Image& image, const char* key) {
        const std::os name = valueOf(script, key);
        if (!name.empty()) {
            written += writeImage(image, novelFolder, name) ? 1 : 0;
        }
    };
    const G_Image buttonAlpha = makeBarAlpha(kButtonWidth, kButtonHeight);
    for (const char* block : {"IndicatorNextNote", "IndicatorPreviousNote", "IndicatorNextChapter",
                              "IndicatorPreviousChapter", "IndicatorPlay", "IndicatorStop", "IndicatorExitToGame"}) {
        // Released at the end of each pass, so the next indicator, and "Properties" after the
        // loop, are looked up from the script's outermost block again.
        const O_ScriptLock indicator(script, block);
        write(makeBar(kButtonWidth, kButtonHeight, 200, 190, 90), "ActiveBitmap");
        write(makeBar(kButtonWidth, kButtonHeight, 250, 240, 160), "ActiveWithMouseOnTopBitmap");
        write(makeBar(kButtonWidth, kButtonHeight, 90, 90, 95), "InactiveBitmap");
        write(makeBar(kButtonWidth, kButtonHeight, 240, 130, 40), "SelectedBitmap");
        for (const char* key :
             {"ActiveBitmapAlpha", "ActiveWithMouseOnTopBitmapAlpha", "InactiveBitmapAlpha", "SelectedBitmapAlpha"}) {
            write(buttonAlpha, key);
        }
    }
    const O_ScriptLock properties(script, "Properties");
    write(makeBar(kCursorSide, kCursorSide, 255, 255, 255), "MouseCursor");
    write(makeBarAlpha(kCursorSide, kCursorSide), "MouseCursorAlpha");
    write(makeBar(640, 72, 40, 36, 48), "Background");
    return written;
}

namespace {
// The menu's mouse pointer: an arrow in the top-left corner, its point at (0, 0).
constexpr int kCursorWidth = 16;
constexpr int kCursorHeight = 24;
// The width grows by two pixels for every three rows: row 0 has only x = 0, row 3 reaches x = 2
// and row 19 reaches x = 12. The last four rows stay empty.
bool insideCursorArrow(int x, int y)
{
    return y < kCursorHeight - 4 && 3 * x <= 2 * y;
}
G_Image makeCursor()
{
    // Evenly bright, with no outline: the arrow's shape comes solely from the alpha picture, which
    // must keep the same size.
    G_Image image(kCursorWidth, kCursorHeight);
    for (int y = 0; y < kCursorHeight; ++y) {
        for (int x = 0; x < kCursorWidth; ++x) {
            unsigned char* p = image.getPixel(x, y);
            p[0] = p[1] = p[2] = 250;
            p[3] = 255;
        }
    }
    return image;
}
G_Image makeCursorAlpha()
{
    G_Image image(kCursorWidth, kCursorHeight);
    for (int y = 0; y < kCursorHeight; ++y) {
        for (int x = 0; x < kCursorWidth; ++x) {
            unsigned char* p = image.getPixel(x, y);
            p[0] = p[1] = p[2] = insideCursorArrow(x, y) ? 255 : 0;
            p[3] = 255;
        }
    }
    return image;
}

// Each page's own background, below the menu's folder; names outside it are left to generate.
int writeMenuPageBackgrounds(O_Script& script, const std::filesystem::path& menuFolder, int depth)
{
    int written = 0;
    {
        // The inner braces close "Properties" before the child pages are counted, because those
        // lie beside it in the page's block, not inside it.
        const O_ScriptLock properties(script, "Properties");
        const std::os name = valueOf(script, "Background");
        // Skipped silently, where writeImage would print a warning for a name such as "..\x.tga".
        // Testing for empty first means there is a first character to look at.
        if (!name.empty() && name.c_str()[0] != '\\' && name.c_str()[0] != '.') {
            // Green cycles through 70, 90 and 110 with the nesting depth, so a page looks
            // different from the one it lies in.
            written += writeImage(makeScreen(40, 70 + 20 * (depth % 3), 90), menuFolder, name) ? 1 : 0;
        }
    }
    for (const char* kind : {"Menu", "DeveloperMenu"}) {
        for (int i = 0; i < script.count(kind); ++i) {
            // The index counts among blocks of this kind alone. The lock must be held during the
            // recursive call, which reads the open block as its page; the recursion ends at pages
            // without child pages.
            const O_ScriptLock page(script, kind, i);
            written += writeMenuPageBackgrounds(script, menuFolder, depth + 1);
        }
    }
    return written;
}
} // namespace

int generateMenuPictures(const std::filesystem::path& menuScript, const std::filesystem::path& menuFolder)
{
    O_Script script(menuScript.string().c_str());
    const G_Image cursor = makeCursor();
    const G_Image cursorAlpha = makeCursorAlpha();
    const G_Image slider = makeBar(160, 12, 70, 70, 90);
    const G_Image marker = makeBar(8, 16, 230, 200, 90);
    const G_Image markerAlpha = makeBarAlpha(8, 16);
    const G_Image field = makeBar(200, 20, 40, 40, 60);
    const G_Image config = makeBar(200, 20, 50, 40, 40);
    const G_Image toggleOn = makeBar(16, 16, 90, 200, 90);
    const G_Image toggleOff = makeBar(16, 16, 120, 60, 60);
    int written = 0;
    {
        // The scope closes "General" before "Menu" is opened, since both are looked up at the
        // script's outermost level.
        const O_ScriptLock general(script, "General");
        written += writeNamedPictures(script,
                                      {{"MouseCursor", &cursor},
                                       {"MouseCursorAlpha", &cursorAlpha},
                                       {"SliderBackground", &slider},
                                       {"SliderMarker", &marker},
                                       {"SliderMarkerAlpha", &markerAlpha},
                                       {"InputBackground", &field},
                                       {"ConfigBackground", &config},
                                       {"ToggleON", &toggleOn},
                                       {"ToggleOFF", &toggleOff}},
                                      menuFolder);
    }
    // Held until the return value is computed: writeMenuPageBackgrounds takes the open block as
    // the page of depth 0.
    const O_ScriptLock root(script, "Menu");
    return written + writeMenuPageBackgrounds(script, menuFolder, 0);
}

} // namespace picturegen
