// The format tables: bit masks of every Direct3D format the driver meets, the engine's texture and depth
// format records made from them, and the multisample and refresh-rate mappings.

#include "P_D3D.h"

#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_VertexFormat.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {
// One row of the format table. A zero mask means the format has no such channel, and zero bits
// marks a compressed or unknown format.
struct FormatMasks
{
    D3DFORMAT format;
    int bits;
    std::uint32_t alpha, red, green, blue, z, stencil;
};

// Values follow the member order of FormatMasks: bits, alpha, red, green, blue, z, stencil. Bump
// formats borrow the colour columns, with U under blue, V under green, and W or luminance under
// red. Palette and luminance formats carry at most an alpha mask. D15S1 shows the depth columns:
// 0xFFFE is 15 bits of depth and 1 the stencil bit below them.
constexpr FormatMasks kFormats[] = {
    {D3DFMT_R8G8B8, 24, 0, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_A8R8G8B8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_X8R8G8B8, 32, 0, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_R5G6B5, 16, 0, 0xF800, 0x7E0, 0x1F, 0, 0},
    {D3DFMT_X1R5G5B5, 16, 0, 0x7C00, 0x3E0, 0x1F, 0, 0},
    {D3DFMT_A1R5G5B5, 16, 0x8000, 0x7C00, 0x3E0, 0x1F, 0, 0},
    {D3DFMT_A4R4G4B4, 16, 0xF000, 0xF00, 0xF0, 0xF, 0, 0},
    {D3DFMT_R3G3B2, 8, 0, 0xE0, 0x1C, 3, 0, 0},
    {D3DFMT_A8, 8, 0xFF, 0, 0, 0, 0, 0},
    {D3DFMT_A8R3G3B2, 16, 0xFF00, 0xE0, 0x1C, 3, 0, 0},
    {D3DFMT_X4R4G4B4, 16, 0, 0xF00, 0xF0, 0xF, 0, 0},
    {D3DFMT_A8P8, 16, 0xFF00, 0, 0, 0, 0, 0},
    {D3DFMT_A8L8, 16, 0xFF00, 0, 0, 0, 0, 0},
    {D3DFMT_P8, 8, 0, 0, 0, 0, 0, 0},
    {D3DFMT_L8, 8, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A4L4, 8, 0xF0, 0, 0, 0, 0, 0},
    {D3DFMT_V8U8, 16, 0, 0, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_L6V5U5, 16, 0, 0xFC00, 0x3E0, 0x1F, 0, 0},
    {D3DFMT_X8L8V8U8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_Q8W8V8U8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_V16U16, 32, 0, 0, 0xFFFF0000, 0xFFFF, 0, 0},
    {D3DFMT_W11V11U10, 32, 0, 0xFFE00000, 0x1FFC00, 0x3FF, 0, 0},
    {D3DFMT_D16_LOCKABLE, 16, 0, 0, 0, 0, 0xFFFF, 0},
    {D3DFMT_D16, 16, 0, 0, 0, 0, 0xFFFF, 0},
    {D3DFMT_D32, 32, 0, 0, 0, 0, 0xFFFFFFFF, 0},
    {D3DFMT_D15S1, 16, 0, 0, 0, 0, 0xFFFE, 1},
    {D3DFMT_D24S8, 32, 0, 0, 0, 0, 0xFFFFFF00, 0xFF},
    {D3DFMT_D24X8, 32, 0, 0, 0, 0, 0xFFFFFF00, 0},
    {D3DFMT_D24X4S4, 32, 0, 0, 0, 0, 0xFFFFFF00, 0xF},
    // Compressed formats have no bits per pixel; the masks say what their blocks decode to.
    {D3DFMT_DXT1, 0, 0, 0xF800, 0x7E0, 0x1F, 0, 0},
    {D3DFMT_DXT3, 0, 0xF000, 0xF00, 0xF0, 0xF, 0, 0},
    {D3DFMT_DXT5, 0, 0xF000, 0xF00, 0xF0, 0xF, 0, 0},
};

// Linear search that cannot fail: a format without a row gets the all-zero kNone, so the getters
// below answer 0 for it. Both results have static storage, which lets callers keep the reference.
const FormatMasks& masksOf(D3DFORMAT format)
{
    static constexpr FormatMasks kNone{D3DFMT_UNKNOWN, 0, 0, 0, 0, 0, 0, 0};
    for (const FormatMasks& entry : kFormats) {
        if (entry.format == format) {
            return entry;
        }
    }
    return kNone;
}

// Gives the digit of the DXT name, and 0 for uncompressed formats. searchFormat only tests whether
// it is zero.
int compressionOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1:
        return 1;
    case D3DFMT_DXT2:
        return 2;
    case D3DFMT_DXT3:
        return 3;
    case D3DFMT_DXT4:
        return 4;
    case D3DFMT_DXT5:
        return 5;
    default:
        return 0;
    }
}

// Zero means an ordinary colour format. searchFormat compares this number, which keeps V8U8, with
// its 16 bits and no alpha mask, from being taken for a 16-bit RGB format.
int bumpTypeOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_V8U8:
        return 1;
    case D3DFMT_L6V5U5:
        return 2;
    case D3DFMT_X8L8V8U8:
        return 3;
    case D3DFMT_Q8W8V8U8:
        return 4;
    case D3DFMT_V16U16:
        return 5;
    case D3DFMT_W11V11U10:
        return 6;
    default:
        return 0;
    }
}
} // namespace

// Answers 0 for the DXT formats as well as for unknown ones, so a zero alone does not tell the two
// apart.
int P_D3D::getBitsPerPixel(D3DFORMAT format)
{
    return masksOf(format).bits;
}

std::uint32_t P_D3D::getAlphaMask(D3DFORMAT format)
{
    return masksOf(format).alpha;
}

std::uint32_t P_D3D::getRedMask(D3DFORMAT format)
{
    return masksOf(format).red;
}

std::uint32_t P_D3D::getGreenMask(D3DFORMAT format)
{
    return masksOf(format).green;
}

std::uint32_t P_D3D::getBlueMask(D3DFORMAT format)
{
    return masksOf(format).blue;
}

std::uint32_t P_D3D::getZMask(D3DFORMAT format)
{
    return masksOf(format).z;
}

std::uint32_t P_D3D::getStencilMask(D3DFORMAT format)
{
    return masksOf(format).stencil;
}

// The Direct3D format number is kept in the record as deviceFormat, from which chooseColorFormats
// casts it back to recognise exact formats.
P_TextureFormat P_D3D::getTextureFormat(D3DFORMAT format)
{
    const FormatMasks& m = masksOf(format);
    return P_TextureFormat{
        m.bits, m.alpha, m.red, m.green, m.blue, compressionOf(format), std::uint32_t(format), bumpTypeOf(format)};
}

P_ZBufferFormat P_D3D::getZBufferFormat(D3DFORMAT format)
{
    const FormatMasks& m = masksOf(format);
    return P_ZBufferFormat{m.z, m.stencil, std::uint32_t(format)};
}

// Counts from 2 to 16 equal their Direct3D constants and pass through; anything else, such as 1 or
// 17, becomes no multisampling.
D3DMULTISAMPLE_TYPE P_D3D::getMultiSampleType(int engineType)
{
    return engineType >= 2 && engineType <= 16 ? D3DMULTISAMPLE_TYPE(engineType) : D3DMULTISAMPLE_NONE;
}

// Direct3D reads a rate of 0 as the adapter's default, so the engine's own default value has to be
// translated; other rates pass unchanged.
UINT P_D3D::getRefreshRate(int engineRate)
{
    return engineRate == P_DisplayMode::REFRESHRATE_DEFAULT ? 0 : UINT(engineRate);
}

namespace {
// The format of that kind whose alpha is closest to the wanted bits (the least alpha when none is wanted;
// only formats with alpha when some is); earlier formats win ties. NO_FORMAT when none qualifies.
int searchFormat(const P_DisplayMode& mode, int bits, int wantedAlpha, bool compressed, int bumpType)
{
    int best = P_DisplayMode::NO_FORMAT, bestDistance = 0;
    // The second bound keeps an index from ever equalling NO_FORMAT, which would make a found
    // format look like none.
    for (int i = 0; i < mode.getTextureFormatCount() && i < P_DisplayMode::NO_FORMAT; ++i) {
        const P_TextureFormat& f = *mode.getTextureFormat(i);
        if (f.bitsPerPixel != bits || (f.compression != 0) != compressed || f.bumpType != bumpType) {
            continue;
        }
        // The number of set bits is the alpha depth: 0x8000 gives 1, 0xF000 gives 4 and 0xFF000000
        // gives 8.
        const int alpha = std::popcount(f.alphaMask);
        if (wantedAlpha > 0 && alpha == 0) {
            continue;
        }
        // With 16 bits and 4 alpha wanted, A1R5G5B5 is 3 away, A4R4G4B4 is 0 and A8R3G3B2 is 4, so
        // A4R4G4B4 is chosen.
        const int distance = wantedAlpha > 0 ? std::abs(alpha - wantedAlpha) : alpha;
        // The strict comparison is what makes the earlier format win a tie.
        if (best == P_DisplayMode::NO_FORMAT || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// One attempt of firstOf: a pixel size and the alpha bits wanted with it, where 0 asks for as
// little alpha as possible.
struct Step
{
    int bits;
    int alpha;
};

// The first step whose search finds a format; with alpha wanted, the last step's answer stands as it is.
int firstOf(const P_DisplayMode& mode, std::initializer_list<Step> steps)
{
    int found = P_DisplayMode::NO_FORMAT;
    for (const Step& step : steps) {
        // The last two arguments leave compressed and bump formats out, so the general colour
        // slots hold plain formats.
        found = searchFormat(mode, step.bits, step.alpha, false, 0);
        if (found != P_DisplayMode::NO_FORMAT) {
            return found;
        }
    }
    return found;
}

// A group of three slots (small, normal, large) borrows from its neighbours; answers whether any is filled.
bool completeGroup(P_DisplayMode& mode, int first)
{
    int small = mode.getColorFormatSlot(first), normal = mode.getColorFormatSlot(first + 1),
        large = mode.getColorFormatSlot(first + 2);
    constexpr int none = P_DisplayMode::NO_FORMAT;
    // After this step small is empty only if the whole group is, which is why the return value
    // needs to test nothing else. With only large at index 7, small becomes 7 here and normal 7
    // next; with only small at 3, both others become 3.
    if (small == none) {
        small = normal != none ? normal : large;
    }
    if (normal == none) {
        normal = large != none ? large : small;
    }
    if (large == none) {
        large = normal != none ? normal : small;
    }
    mode.setColorFormatSlot(first, small);
    mode.setColorFormatSlot(first + 1, normal);
    mode.setColorFormatSlot(first + 2, large);
    return small != none;
}

// Uses the device without a null test, so callers must have made sure there is one, as
// verboseDisplayMode does. An empty slot shows up as a null format and prints as none.
void slotLine(const P_DisplayMode& mode, const char* name, int slot)
{
    P_Device* device = P_Device::getDevice();
    device->runtimeVerbose("%s", name);
    if (const P_TextureFormat* format = mode.getColorFormat(slot)) {
        format->verbose();
    } else {
        device->runtimeVerbose("none\n");
    }
}
} // namespace

// Fills the slots in two passes: first the general colour slots by size and alpha, then the
// compressed and bump slots by exact format. The texture formats must be linked beforehand,
// because a slot stores an index into that list.
void P_D3D::chooseColorFormats(P_DisplayMode& mode)
{
    // Sixteen bits come first for the normal slots, then larger sizes, with 8 bits as the last
    // resort. If A1R5G5B5 is the only 16-bit format it is still taken, since with no alpha wanted
    // the least alpha wins but any amount is allowed.
    mode.setColorFormatSlot(P_DisplayMode::COLOR_RGB, firstOf(mode, {{16, 0}, {24, 0}, {32, 0}, {8, 0}}));
    // R8G8B8 is the one 24-bit format linkModeFormats offers and has no alpha, so the second step
    // finds nothing and the search goes on to 32 bits.
    mode.setColorFormatSlot(P_DisplayMode::COLOR_ARGB, firstOf(mode, {{16, 4}, {24, 4}, {32, 4}, {8, 4}}));
    mode.setColorFormatSlot(P_DisplayMode::COLOR_MAXIMUM_RGB, firstOf(mode, {{32, 0}, {24, 0}, {16, 0}, {8, 0}}));
    // The smaller sizes ask for 4 alpha bits, not 8. Asking for 8 at 16 bits would favour
    // A8R3G3B2, an exact match that has just 8 bits left for colour, over A4R4G4B4.
    mode.setColorFormatSlot(P_DisplayMode::COLOR_MAXIMUM_ARGB, firstOf(mode, {{32, 8}, {24, 8}, {16, 4}, {8, 4}}));
    mode.setColorFormatSlot(P_DisplayMode::COLOR_MINIMUM_RGB, firstOf(mode, {{8, 0}, {16, 0}, {24, 0}, {32, 0}}));
    mode.setColorFormatSlot(P_DisplayMode::COLOR_MINIMUM_ARGB, firstOf(mode, {{8, 4}, {16, 4}, {24, 4}, {32, 4}}));

    for (int i = 0; i < mode.getTextureFormatCount() && i < P_DisplayMode::NO_FORMAT; ++i) {
        switch (D3DFORMAT(mode.getTextureFormat(i)->deviceFormat)) {
        case D3DFMT_DXT1:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_DXT1, i);
            mode.orFormatFlags(P_DisplayMode::FORMAT_DXT1);
            break;
        case D3DFMT_DXT3:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_DXT3, i);
            mode.orFormatFlags(P_DisplayMode::FORMAT_DXT3);
            break;
        case D3DFMT_DXT5:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_DXT5, i);
            mode.orFormatFlags(P_DisplayMode::FORMAT_DXT5);
            break;
        // Each bump group has three slots: small, normal and large. The 16-bit format serves the
        // first two here and V16U16 the third.
        case D3DFMT_V8U8:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_ENVIRONMENT_BUMP, i);
            mode.setColorFormatSlot(P_DisplayMode::COLOR_ENVIRONMENT_BUMP + 1, i);
            break;
        case D3DFMT_V16U16:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_ENVIRONMENT_BUMP + 2, i);
            break;
        // In the luminance group the 16-bit format takes the small slot alone, and X8L8V8U8 takes
        // normal and large.
        case D3DFMT_L6V5U5:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_LUMINANCE_BUMP, i);
            break;
        case D3DFMT_X8L8V8U8:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_LUMINANCE_BUMP + 1, i);
            mode.setColorFormatSlot(P_DisplayMode::COLOR_LUMINANCE_BUMP + 2, i);
            break;
        case D3DFMT_Q8W8V8U8:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_BUMP_NORMAL, i);
            mode.setColorFormatSlot(P_DisplayMode::COLOR_BUMP_NORMAL + 1, i);
            break;
        case D3DFMT_W11V11U10:
            mode.setColorFormatSlot(P_DisplayMode::COLOR_BUMP_NORMAL + 2, i);
            break;
        default:
            break;
        }
    }
    // Borrowing has to wait until the loop has seen every format, or a slot could be filled by a
    // neighbour before its own format turns up. The flag is set if at least one slot of the group
    // was filled.
    if (completeGroup(mode, P_DisplayMode::COLOR_ENVIRONMENT_BUMP)) {
        mode.orFormatFlags(P_DisplayMode::FORMAT_ENVIRONMENT_BUMP);
    }
    if (completeGroup(mode, P_DisplayMode::COLOR_LUMINANCE_BUMP)) {
        mode.orFormatFlags(P_DisplayMode::FORMAT_LUMINANCE_BUMP);
    }
    // Q8W8V8U8 fills the first two slots together, so looking at the first is enough. When only
    // W11V11U10 is there it is copied into both; the large slot itself is not changed here.
    const int normal = mode.getColorFormatSlot(P_DisplayMode::COLOR_BUMP_NORMAL);
    const int large = mode.getColorFormatSlot(P_DisplayMode::COLOR_BUMP_NORMAL + 2);
    if (normal != P_DisplayMode::NO_FORMAT) {
        mode.orFormatFlags(P_DisplayMode::FORMAT_BUMP_NORMAL);
    } else if (large != P_DisplayMode::NO_FORMAT) {
        mode.setColorFormatSlot(P_DisplayMode::COLOR_BUMP_NORMAL, large);
        mode.setColorFormatSlot(P_DisplayMode::COLOR_BUMP_NORMAL + 1, large);
        mode.orFormatFlags(P_DisplayMode::FORMAT_BUMP_NORMAL);
    }
}

// Lists the linked formats and then the slots chosen from them, so chooseColorFormats has to run
// first for the second part to mean anything. The early return also protects the calls to
// slotLine, which rely on a device.
void P_D3D::verboseDisplayMode(const P_DisplayMode& mode)
{
    P_Device* device = P_Device::getDevice();
    if (!device) {
        return;
    }
    device->runtimeVerbose("texture formats:\n");
    for (int i = 0; i < mode.getTextureFormatCount(); ++i) {
        mode.getTextureFormat(i)->verbose();
    }
    device->runtimeVerbose("\nused texture formats:\n");
    slotLine(mode, "minimum rgb: ", P_DisplayMode::COLOR_MINIMUM_RGB);
    slotLine(mode, "minimum argb: ", P_DisplayMode::COLOR_MINIMUM_ARGB);
    slotLine(mode, "normal rgb: ", P_DisplayMode::COLOR_RGB);
    slotLine(mode, "normal argb: ", P_DisplayMode::COLOR_ARGB);
    slotLine(mode, "maximum rgb: ", P_DisplayMode::COLOR_MAXIMUM_RGB);
    slotLine(mode, "maximum argb: ", P_DisplayMode::COLOR_MAXIMUM_ARGB);
    device->runtimeVerbose("compressed: ");
    if (mode.supportsDXT1() || mode.supportsDXT3() || mode.supportsDXT5()) {
        device->runtimeVerbose("%s%s%s\n", mode.supportsDXT1() ? "DXT1 " : "", mode.supportsDXT3() ? "DXT3 " : "",
                               mode.supportsDXT5() ? "DXT5 " : "");
    } else {
        device->runtimeVerbose("no compression\n");
    }
}

// Turns a height map into the slopes a bump format stores. The source holds 4 bytes per pixel with
// rows packed without gaps, while the target advances by pitch bytes per row. Slopes are
// differences of neighbouring heights, from -255 to 255, and each format keeps as many of their
// bits as it has room for. Nothing is written when either size is zero.
void P_D3D::writeBumpTexels(D3DFORMAT format, const unsigned char* pixels, int width, int height, void* bits, int pitch)
{
    const int count = width * height;
    // The height of a pixel is its blue byte. Left and right are the pixels before and after it in memory; the
    // very first and the very last pixel are their own outer neighbours.
    auto heightAt = [&](int index) { return int(pixels[std::size_t(std::clamp(index, 0, count - 1)) * 4]); };
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<unsigned char*>(bits) + std::ptrdiff_t(y) * pitch;
        for (int x = 0; x < width; ++x) {
            const int index = y * width + x;
            // Neighbours run on across row ends: at width 4, the pixel at x 0 of row 1 has index 4
            // and its left neighbour is index 3, the last of row 0.
            const int c = heightAt(index), l = heightAt(index - 1), r = heightAt(index + 1);
            // Up and down stop at the border instead: the top row uses its own height for the one
            // above, the bottom row for the one below.
            const int u = heightAt(y > 0 ? index - width : index);
            const int d = heightAt(y + 1 < height ? index + width : index);
            int du = l - r;
            // In a pit the two sides can cancel out and leave it flat. With heights 10, 4, 10 the
            // plain difference is 0; here c - r is negative, so the maximum is l - c, which is 6.
            if (c < l && c < r) {
                du = std::max(l - c, c - r);
            }
            const int dv = u - d;
            const int luminance = c <= 1 ? 127 : 63;
            switch (format) {
            case D3DFMT_V8U8:
                // U goes in the low byte and V in the high one, as two's complement: a slope of -3
                // is stored as 0xFD.
                row[x * 2] = static_cast<unsigned char>(du);
                row[x * 2 + 1] = static_cast<unsigned char>(dv);
                break;
            case D3DFMT_L6V5U5: {
                // The luminance loses its two low bits to fit the top six bits of the word, and
                // the slopes lose three to fit five. Luminance 63, du -16 and dv 40 give 0x3C00,
                // 0x1E and 0xA0, together 0x3CBE.
                const auto word =
                    std::uint16_t(((luminance & 0xFFFC) << 8) | (((dv >> 3) & 31) << 5) | ((du >> 3) & 31));
                std::memcpy(row + x * 2, &word, 2);
                break;
            }
            case D3DFMT_X8L8V8U8:
            case D3DFMT_Q8W8V8U8: {
                // Only the luminance format uses the third byte; for Q8W8V8U8 both W and Q are
                // left at zero.
                const unsigned char texel[4] = {static_cast<unsigned char>(du), static_cast<unsigned char>(dv),
                                                static_cast<unsigned char>(format == D3DFMT_X8L8V8U8 ? luminance : 0),
                                                0};
                std::memcpy(row + x * 4, texel, 4);
                break;
            }
            case D3DFMT_V16U16: {
                // The slopes are stored unscaled, so they use a small part of the 16-bit range; -3
                // becomes 0xFFFD.
                const std::uint16_t words[2] = {std::uint16_t(du), std::uint16_t(dv)};
                std::memcpy(row + x * 4, words, 4);
                break;
            }
            case D3DFMT_W11V11U10: {
                // U takes bits 0 to 9 and V bits 10 to 20, matching the masks in kFormats, and W
                // stays zero. The masks cut off the sign extension, so a du of -3 becomes 0x3FD
                // and does not spill into V.
                const std::uint32_t word = (std::uint32_t(dv & 0x7FF) << 10) | std::uint32_t(du & 0x3FF);
                std::memcpy(row + x * 4, &word, 4);
                break;
            }
            default:
                break;
            }
        }
    }
}

// Lists the vertex elements in memory order as tokens on stream 0. Registers are numbered by what
// is present, not by meaning: position, normal and one texture set take registers 0, 1 and 2, and
// without the normal the texture set moves to 1. A shader has to be written for the same
// combination.
std::vector<DWORD> P_D3D::buildShaderDeclaration(P_VertexFormat format)
{
    const std::uint32_t word = format.getFormat(), usage = format.getUsage();
    std::vector<DWORD> tokens{D3DVSD_STREAM(0)};
    DWORD reg = 0;
    if (word & P_VertexFormat::VF_POSITION) {
        tokens.push_back(D3DVSD_REG(reg++, D3DVSDT_FLOAT3));
        const std::uint32_t weights = (word & P_VertexFormat::VF_BONE_MASK) >> 8;
        // The weight element has one float fewer than the value read: 2 gives FLOAT1 and 4 gives
        // FLOAT3. A UBYTE4 element follows it in its own register. Other values add neither, and
        // the bits are looked at only when there is a position.
        if (weights >= 2 && weights <= 4) {
            tokens.push_back(D3DVSD_REG(reg++, D3DVSDT_TYPE(D3DVSDT_FLOAT1 + (weights - 2))));
            tokens.push_back(D3DVSD_REG(reg++, D3DVSDT_UBYTE4));
        }
    }
    if (word & P_VertexFormat::VF_NORMAL) {
        tokens.push_back(D3DVSD_REG(reg++, D3DVSDT_FLOAT3));
    }
    if (word & P_VertexFormat::VF_DIFFUSE) {
        tokens.push_back(D3DVSD_REG(reg++, D3DVSDT_D3DCOLOR));
    }
    if (word & P_VertexFormat::VF_SPECULAR) {
        tokens.push_back(D3DVSD_REG(reg++, D3DVSDT_D3DCOLOR));
    }
    for (std::uint32_t set = 0; set < (word & P_VertexFormat::VF_TEXTURE_SET_MASK); ++set) {
        // Each set has two bits, starting at bit 11, so set 1 reads bits 13 and 14. The value 1
        // means three floats, 2 means four, and 0 and 3 both give two.
        const std::uint32_t dimension = (word >> (11 + 2 * set)) & 3;
        tokens.push_back(D3DVSD_REG(reg++, dimension == 1   ? D3DVSDT_FLOAT3
                                           : dimension == 2 ? D3DVSDT_FLOAT4
                                                            : D3DVSDT_FLOAT2));
    }
    const std::uint32_t vectors = (usage & P_VertexFormat::VF_VSVECTOR_COUNT_MASK) >> 1;
    const std::uint32_t components = (usage & P_VertexFormat::VF_VSVECTOR_COMPONENT_MASK) >> 6;
    for (std::uint32_t v = 0; v < vectors; ++v) {
        // The field counts from zero, so 0 gives one float and 3 gives four, relying on the FLOAT1
        // to FLOAT4 constants being consecutive. All the extra vectors share this one size.
        tokens.push_back(D3DVSD_REG(reg++, D3DVSDT_TYPE(D3DVSDT_FLOAT1 + components)));
    }
    // Direct3D reads the declaration up to this token and is given no length, so it must stay
    // last.
    tokens.push_back(D3DVSD_END());
    return tokens;
}
