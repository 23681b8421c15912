// write_fuzz_seeds <content data folder> <seed folder>: the seeds of the fuzzers that read files the game gets
// from outside, into <seed folder>/<fuzzer>/. Each seed is the fuzzer's choice byte and then a well-formed
// file, so a campaign starts from inputs that reach deep into each reader.

#include "G_Image.h"
#include "O_MemoryFile.h"
#include "SoundWriter.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(path.string() + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    return Bytes(s.begin(), s.end());
}

// Replaces a seed of the same name, so the tool can run again over an old folder.
void writeSeed(const fs::path& folder, const std::string& name, unsigned char choice, const Bytes& data)
{
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(choice));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed open shows up here too, because the writes after it leave the stream failed.
    if (!out) {
        throw std::runtime_error((folder / name).string() + ": cannot be written");
    }
}

// A 5 x 3 picture with a different colour in every pixel, alpha included.
G_Image samplePicture()
{
    G_Image image(5, 3);
    unsigned char* p = image.getPixels();
    for (std::size_t i = 0; i < image.getPixelBytes(); ++i) {
        // The factor is odd, so the values, taken modulo 256, do not repeat within 256 bytes: byte
        // 7 is 270 - 256 = 14.
        p[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    return image;
}

// Encodes the picture with stb, which wants red first, hence the swap of bytes 0 and 2 in every
// pixel. A format without a branch here gives an empty result.
Bytes withStb(const G_Image& image, int format)
{
    Bytes rgba(image.getPixels(), image.getPixels() + image.getPixelBytes());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        std::swap(rgba[i], rgba[i + 2]);
    }
    Bytes out;
    // stb may deliver a file in several pieces, so each call appends to the vector behind the
    // context pointer.
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    };
    const int w = image.getWidth(), h = image.getHeight();
    if (format == G_Image::FORMAT_PNG) {
        stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
    } else if (format == G_Image::FORMAT_BMP) {
        stbi_write_bmp_to_func(sink, &out, w, h, 4, rgba.data());
    } else if (format == G_Image::FORMAT_TGA) {
        // This is a global switch of stb, on by default; turning it off gives a TGA without
        // run-length packing.
        stbi_write_tga_with_rle = 0;
        stbi_write_tga_to_func(sink, &out, w, h, 4, rgba.data());
    } else if (format == G_Image::FORMAT_JPEG) {
        stbi_write_jpg_to_func(sink, &out, w, h, 3, rgba.data(), 90);
    }
    return out;
}

// Lowest byte first, as DDS files store their numbers: 0x1000 becomes 00 10 00 00.
void put32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// A DDS header for a width x height picture of the given pixel format, then the data.
Bytes dds(int width, int height, bool dxt1)
{
    Bytes out = {'D', 'D', 'S', ' '};
    // The header's size without the four magic bytes: 31 values of 4 bytes. Any value added or
    // dropped below would shift the pixel data away from where a reader looks for it.
    put32(out, 124);
    put32(out, dxt1 ? 0x81007u : 0x100Fu); // caps, height, width, then linear size or pitch, pixel format
    put32(out, static_cast<std::uint32_t>(height));
    put32(out, static_cast<std::uint32_t>(width));
    // For DXT1 the size of the whole data, one block of 8 bytes; otherwise the bytes in a row, 8
    // for a width of 2.
    put32(out, dxt1 ? 8u : static_cast<std::uint32_t>(width * 4));
    put32(out, 0); // depth
    put32(out, 0); // mipmaps
    for (int i = 0; i < 11; ++i) {
        put32(out, 0);
    }
    // The size of the pixel format part, this value included, so each branch has to write exactly
    // seven more.
    put32(out, 32);
    if (dxt1) {
        put32(out, 0x4); // four-character code
        out.insert(out.end(), {'D', 'X', 'T', '1'});
        for (int i = 0; i < 5; ++i) {
            put32(out, 0);
        }
    } else {
        put32(out, 0x41); // RGB with alpha
        put32(out, 0);
        put32(out, 32);
        // The masks for red, green, blue and alpha; in little-endian order a pixel's bytes are
        // then blue, green, red, alpha.
        put32(out, 0x00FF0000u);
        put32(out, 0x0000FF00u);
        put32(out, 0x000000FFu);
        put32(out, 0xFF000000u);
    }
    put32(out, 0x1000); // texture
    for (int i = 0; i < 4; ++i) {
        put32(out, 0);
    }
    // One DXT1 block covers 4 x 4 pixels, so the compressed form fits pictures up to that size
    // only. The plain 2 x 2 picture takes 16 bytes.
    const std::size_t bytes = dxt1 ? 8 : static_cast<std::size_t>(width * height * 4);
    for (std::size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(i * 29 + 3));
    }
    return out;
}

// The choice byte is the G_Image format number, so the data must be in the format it names; the
// two DDS seeds share one number and differ in their pixel format.
void imageSeeds(const fs::path& folder)
{
    const G_Image picture = samplePicture();
    const Bytes raw = picture.saveBuffer(G_Image::FORMAT_RAW);
    writeSeed(folder, "raw", G_Image::FORMAT_RAW, raw);
    writeSeed(folder, "tga", G_Image::FORMAT_TGA, withStb(picture, G_Image::FORMAT_TGA));
    writeSeed(folder, "png", G_Image::FORMAT_PNG, withStb(picture, G_Image::FORMAT_PNG));
    writeSeed(folder, "bmp", G_Image::FORMAT_BMP, withStb(picture, G_Image::FORMAT_BMP));
    writeSeed(folder, "jpeg", G_Image::FORMAT_JPEG, withStb(picture, G_Image::FORMAT_JPEG));
    writeSeed(folder, "dds_rgba", G_Image::FORMAT_DDS, dds(2, 2, false));
    writeSeed(folder, "dds_dxt1", G_Image::FORMAT_DDS, dds(4, 4, true));
}

// Returns frames x channels interleaved values between -0.5 and 0.5. The sine runs along the
// interleaved index, so in stereo the right channel is one step ahead of the left.
std::vector<float> tone(int frames, int channels)
{
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    }
    return samples;
}

// SoundWriter writes to a path, so each sound goes through a scratch file that is read back and
// overwritten by the next. It is removed at the end, or it would stay among the seeds.
void soundSeeds(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path scratch = folder / "scratch.tmp";
    struct Wav
    {
        const char* name;
        int channels, bits;
    };
    for (const Wav& w : {Wav{"wav8_mono", 1, 8}, Wav{"wav16_stereo", 2, 16}}) {
        SoundWriter::writeWav(scratch, 8000, w.channels, w.bits, tone(200, w.channels));
        writeSeed(folder, w.name, 0, readFile(scratch));
    }
    // The same Ogg data is stored under both choice bytes, 0 for loaded and 1 for streamed, so
    // each way of reading gets mono and stereo.
    for (const int channels : {1, 2}) {
        SoundWriter::writeOggVorbis(scratch, 8000, channels, tone(1200, channels), 0.0f);
        const Bytes ogg = readFile(scratch);
        const std::string name = channels == 1 ? "ogg_mono" : "ogg_stereo";
        writeSeed(folder, name + "_loaded", 0, ogg);
        writeSeed(folder, name + "_streamed", 1, ogg);
    }
    fs::remove(scratch);
}

// A save as the save-game interface writes it: the header (version, description, thumbnail), then the game
// mode's, the graphic novel's and the HUD's chunks.
void saveGameSeeds(const fs::path& folder)
{
    const G_Image thumbnail(4, 3);
    const Bytes encoded = thumbnail.saveBuffer(G_Image::FORMAT_RAW);
    O_MemoryFile file;
    file.createChunk(1, 1);
    // The thumbnail's length goes before its bytes, so a reader can know how much to take.
    file << 48 << std::os("Sat Dec 12 10:00 - Docks") << static_cast<int>(encoded.size());
    file.write(encoded.data(), static_cast<unsigned>(encoded.size()));
    file.closeChunk();
    file.createChunk(7, 1);
    file << 99 << 5;
    file.closeChunk();
    // Both chunks have the number 0 and differ only in their version, so their order tells them
    // apart.
    for (const unsigned version : {1u, 4u}) {
        file.createChunk(0, version);
        file << 0;
        file.closeChunk();
    }
    const fs::path scratch = folder / "scratch.tmp";
    fs::create_directories(folder);
    if (!file.save(scratch.c_str())) {
        throw std::runtime_error(scratch.string() + ": cannot be written");
    }
    Bytes bytes = readFile(scratch);
    fs::remove(scratch);
    // The fuzzer takes the file whole: no choice byte.
    std::ofstream(folder / "save", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void textSeeds(const fs::path& content, const fs::path& seeds)
{
    // Every script of the shared database, in the order the fuzzer numbers them.
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(content / "SharedDB")) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt") {
            scripts.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order. The position in the sorted list becomes the choice
    // byte, so a new script shifts the number of every script sorted after it, and the index must
    // fit in one byte.
    std::sort(scripts.begin(), scripts.end());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::string name = fs::relative(scripts[i], content / "SharedDB").string();
        std::string flat = name;
        // Folder names are folded into the file name, a/b.txt becoming a_b.txt, so that all the
        // seeds lie in one folder.
        std::replace(flat.begin(), flat.end(), '/', '_');
        writeSeed(seeds / "shareddb", flat, static_cast<unsigned char>(i), readFile(scripts[i]));
    }
    // The sixteen records of globalconfig.txt, then input.txt.
    const Bytes globalConfig = readFile(content / "globalconfig.txt");
    // The file's content is the same in all sixteen seeds; only the choice byte, 0 to 15, differs,
    // and 16 is then left for input.txt.
    for (unsigned char record = 0; record < 16; ++record) {
        writeSeed(seeds / "settings", "globalconfig_" + std::to_string(record), record, globalConfig);
    }
    writeSeed(seeds / "settings", "input", 16, readFile(content / "input.txt"));

    // Written without a choice byte, and so not through writeSeed.
    const Bytes dialogTexts = readFile(content / "dialogtexts.txt");
    std::ofstream(seeds / "dialogtexts" / "dialogtexts.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(dialogTexts.data()), static_cast<std::streamsize>(dialogTexts.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_fuzz_seeds <content data folder> <seed folder>\n");
        return 2;
    }
    try {
        const fs::path content = argv[1];
        const fs::path seeds = argv[2];
        // textSeeds opens its file in this folder directly, and a stream does not create folders,
        // so it has to exist beforehand.
        fs::create_directories(seeds / "dialogtexts");
        imageSeeds(seeds / "image");
        soundSeeds(seeds / "soundfile");
        saveGameSeeds(seeds / "savegame");
        textSeeds(content, seeds);
    } catch (const std::exception& e) {
        // The first failure ends the run; seeds written before it stay in place.
        std::fprintf(stderr, "write_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
