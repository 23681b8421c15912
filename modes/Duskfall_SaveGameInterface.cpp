#include "modes/Duskfall_SaveGameInterface.h"

#include "modes/Duskfall_GameModeInterface.h"
#include "modes/Duskfall_HUDPrint.h"
#include "modes/LoadingScreen.h"
#include "modes/X_GraphicNovelMode.h"
#include "modes/X_HUDMode.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_ProfileValues.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "shareddb/X_SharedDBStringTable.h"

#include <afxwin.h>

#include "G_Image.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"
#include "P_Map.h"
#include "P_Material.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {
constexpr const char* kSender = "Duskfall_SaveGameInterface";
constexpr const char* kProfileSection = "Save Game";
constexpr const char* kLastSavedGameValue = "Last Saved Game Filename";
constexpr unsigned kInitialSize = 8192;
constexpr unsigned kHeaderChunk = 1;
constexpr unsigned kHeaderChunkVersion = 1;
constexpr std::size_t kMaxTimeStamp = 255;
constexpr unsigned kChunkHeaderBytes = 12; // identifier, version and body size
// What the walk over a file's chunk headers reads at a time: headers of small chunks follow each other within it.
constexpr std::size_t kWalkWindowBytes = 64 * 1024;
// A description is a time stamp, a prefix and a level's name: far shorter than this.
constexpr unsigned long long kMaxDescriptionBytes = 65536;
// What a raw picture holds before its pixels (four bytes each), with room to spare.
constexpr unsigned long long kRawPictureHeaderBytes = 64;

// Save files are read and written with the second content root out of the way, and it comes back as it was.
class ArchiveHandlingOff
{
public:
    ArchiveHandlingOff() : m_was(File.getArchiveHandling()) { File.setArchiveHandling(false); }
    ~ArchiveHandlingOff() { File.setArchiveHandling(m_was); }
    ArchiveHandlingOff(const ArchiveHandlingOff&) = delete;
    ArchiveHandlingOff& operator=(const ArchiveHandlingOff&) = delete;

private:
    bool m_was;
};

// XDG_DOCUMENTS_DIR from the environment or from the user's user-dirs.dirs, else the home folder; "" when
// none is known.
std::string documentsFolder()
{
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents == '/') {
        return documents;
    }
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home && *home == '/' ? home : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string configFolder = config && *config == '/' ? config
                                     : homeFolder.empty()     ? ""
                                                              : homeFolder + "/.config";
    if (!configFolder.empty()) {
        std::ifstream dirs(configFolder + "/user-dirs.dirs");
        const std::string text((std::istreambuf_iterator<char>(dirs)), std::istreambuf_iterator<char>());
        if (std::optional<std::string> documents = Duskfall_SaveGameInterface::documentsFolderOf(text, homeFolder)) {
            return *documents;
        }
    }
    return homeFolder;
}

std::os timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[kMaxTimeStamp + 1] = {};
    // Day and month names in English whatever the user's locale.
    if (locale_t c = newlocale(LC_ALL_MASK, "C", nullptr)) {
        strftime_l(text, sizeof text, "%a %b %d %H:%M", &local, c);
        freelocale(c);
    }
    return text;
}

// True for a text with exactly one %d or %i and otherwise only %%: safe to format with one int.
bool takesOneCount(const std::os& text)
{
    int conversions = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == 'd' || next == 'i') {
            ++conversions;
        } else if (next != '%') {
            return false;
        }
        ++i;
    }
    return conversions == 1;
}

int roundUpToPowerOfTwo(int size)
{
    if (size > 8192) {
        return size;
    }
    int p = 1;
    while (p < size) {
        p *= 2;
    }
    return p;
}

int roundDownToPowerOfTwo(int size)
{
    int p = 1;
    while (p * 2 <= size) {
        p *= 2;
    }
    return p;
}

// The texture that holds a thumbnail of w x h within the driver's limits; a limit of 0 is none.
void thumbnailTextureSize(int w, int h, const P_DriverCaps* caps, int& pw, int& ph)
{
    pw = roundUpToPowerOfTwo(w);
    ph = roundUpToPowerOfTwo(h);
    if (caps) {
        if (caps->isSquareOnly()) {
            pw = ph = std::max(pw, ph);
        }
        auto limit = [](int size, int minimum, int maximum) {
            size = std::max(size, minimum);
            return maximum > 0 ? std::min(size, maximum) : size;
        };
        pw = limit(pw, caps->getMinTextureWidth(), caps->getMaxTextureWidth());
        ph = limit(ph, caps->getMinTextureHeight(), caps->getMaxTextureHeight());
        const int ratio = caps->getMaxAspectRatio();
        if (ratio > 0) {
            if (pw > ratio * ph) {
                ph = pw / ratio;
            } else if (ph > ratio * pw) {
                pw = ph / ratio;
            }
        }
    }
    pw = roundDownToPowerOfTwo(pw);
    ph = roundDownToPowerOfTwo(ph);
}

// What isSaveGameFile finds wrong with a file it refuses, for the report.
const char* whyNoSaveGame(const std::os& fileName)
{
    const ArchiveHandlingOff archiveOff;
    if (File.isDirectory(fileName.c_str())) {
        return "a folder, not a save file";
    }
    if (fileName.size() <= 4 || !o_striequal(std::string_view(fileName.c_str() + fileName.size() - 4, 4), ".dfs")) {
        return "a save file's name ends in \".dfs\"";
    }
    if (!File.exists(fileName.c_str())) {
        return "no such file";
    }
    try {
        O_FileStream stream(fileName.c_str(), 0);
    } catch (O_Exception*) {
        return "it cannot be read";
    }
    return "it does not begin with a save's header chunk";
}

// The header chunk of a save file, as the load and the menu's slot list both read it.
struct SaveHeader
{
    int version = 0;
    std::optional<std::os> description;
    std::unique_ptr<G_Image> thumbnail;
};

[[noreturn]] void raiseBrokenHeader(const char* fileName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void raiseBrokenHeader(const char* fileName, const char* format, ...)
{
    char what[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(what, sizeof what, format, arguments);
    va_end(arguments);
    O_Exception::raise<Duskfall_SaveGameInterfaceException_BrokenHeader>("%s: save-game header: %s", fileName, what);
}

[[noreturn]] void raiseBrokenLength(const std::os& fileName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void raiseBrokenLength(const std::os& fileName, const char* format, ...)
{
    char what[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(what, sizeof what, format, arguments);
    va_end(arguments);
    O_Exception::raise<Duskfall_SaveGameInterfaceException_BrokenHeader>("%s: save-game file: %s",
                                                                         o_printable(fileName).c_str(), what);
}

// A header chunk's body holds the save version, the description, the thumbnail's byte count and the thumbnail, a raw
// picture no larger than the settings' width x height: a larger body is refused before it is read.
unsigned long long mostHeaderChunkBytes(unsigned width, unsigned height)
{
    return 4 + 4 + kMaxDescriptionBytes + 4 + kRawPictureHeaderBytes +
           4ull * static_cast<unsigned long long>(width) * height;
}

void checkHeaderChunkSize(const char* fileName, unsigned long long bytes, unsigned width, unsigned height)
{
    const unsigned long long most = mostHeaderChunkBytes(width, height);
    if (bytes > most) {
        raiseBrokenHeader(fileName, "header chunk of %llu bytes at byte 0, a header holds at most %llu", bytes, most);
    }
}

struct ChunkHeader
{
    unsigned id = 0;
    unsigned version = 0;
    unsigned size = 0; // of the body
};

// The chunk header the 12 bytes hold, little-endian as the memory file writes its values.
ChunkHeader chunkHeaderAt(const unsigned char* bytes)
{
    const auto value = [bytes](int at) {
        return static_cast<unsigned>(bytes[at]) | static_cast<unsigned>(bytes[at + 1]) << 8 |
               static_cast<unsigned>(bytes[at + 2]) << 16 | static_cast<unsigned>(bytes[at + 3]) << 24;
    };
    return {value(0), value(4), value(8)};
}

// The chunk header at the stream's position (the start of the file unless moved), read alone; none when the file
// ends before a whole one. bytes receives what was read.
std::optional<ChunkHeader> readFirstChunkHeader(O_FileStream& stream, std::vector<unsigned char>& bytes)
{
    bytes.resize(kChunkHeaderBytes);
    bytes.resize(stream.read(bytes.data(), kChunkHeaderBytes));
    if (bytes.size() < kChunkHeaderBytes) {
        return std::nullopt;
    }
    return chunkHeaderAt(bytes.data());
}

// The file's header chunk alone: the chunk's header, then its body when the chunk is the save header. Nothing behind
// it is read, so that what the slot list shows costs the same whatever the file holds; a file that holds no header
// chunk gives what it has of a chunk header, for the memory file's reader to refuse. Throws O_FileException_* for a
// file that cannot be read and Duskfall_SaveGameInterfaceException_BrokenHeader for a header chunk too large.
std::vector<unsigned char> readHeaderChunk(const std::os& fileName, unsigned width, unsigned height)
{
    O_FileStream stream(fileName.c_str(), 0);
    std::vector<unsigned char> bytes;
    const std::optional<ChunkHeader> first = readFirstChunkHeader(stream, bytes);
    if (first && first->id == kHeaderChunk) {
        checkHeaderChunkSize(fileName.c_str(), first->size, width, height);
        bytes.resize(kChunkHeaderBytes + first->size);
        bytes.resize(kChunkHeaderBytes + stream.read(bytes.data() + kChunkHeaderBytes, first->size));
    }
    return bytes;
}

// Reads and checks the whole header chunk, filling header as it goes, and moves behind it. Every count is bounded
// before anything is allocated by it: the description's and the thumbnail's by the bytes the chunk still holds, the
// thumbnail's size by the size the settings give (width x height; a save never stores a larger one). Throws the
// memory file's exceptions for a short or misplaced chunk and Duskfall_SaveGameInterfaceException_BrokenHeader for
// a thumbnail that is no picture or does not fit; both name the file.
void readSaveHeader(O_MemoryFile& file, unsigned width, unsigned height, SaveHeader& header)
{
    file.openChunk(kHeaderChunk);
    checkHeaderChunkSize(file.getFilename(), file.getBytesLeft(), width, height);
    file >> header.version;
    std::os description;
    file >> description;
    header.description = std::move(description);
    const unsigned at = file.getPosition();
    int bytes = 0;
    file >> bytes;
    if (bytes <= 0 || static_cast<unsigned>(bytes) > file.getBytesLeft()) {
        raiseBrokenHeader(file.getFilename(), "thumbnail of %d bytes at byte %u, the chunk holds %u more", bytes, at,
                          file.getBytesLeft());
    }
    std::vector<unsigned char> encoded(static_cast<std::size_t>(bytes));
    file.read(encoded.data(), static_cast<unsigned>(bytes));
    auto thumbnail = std::make_unique<G_Image>();
    try {
        thumbnail->construct(G_Image::FORMAT_RAW, encoded.data(), encoded.size());
    } catch (O_Exception* e) {
        raiseBrokenHeader(file.getFilename(), "the thumbnail at byte %u is no picture: %s", at, e->getErrorMessage());
    }
    const int w = thumbnail->getWidth();
    const int h = thumbnail->getHeight();
    if (w < 1 || h < 1 || static_cast<unsigned>(w) > width || static_cast<unsigned>(h) > height) {
        raiseBrokenHeader(file.getFilename(), "thumbnail of %d x %d pixels at byte %u, the settings give %u x %u", w, h,
                          at, width, height);
    }
    header.thumbnail = std::move(thumbnail);
    file.skipChunk();
}
} // namespace

Duskfall_SaveGameInterface::SlotEntry::SlotEntry(std::os fileName, unsigned thumbnailWidth, unsigned thumbnailHeight)
    : m_fileName(std::move(fileName)), m_thumbnailWidth(thumbnailWidth), m_thumbnailHeight(thumbnailHeight)
{}

Duskfall_SaveGameInterface::SlotEntry::~SlotEntry() = default;

void Duskfall_SaveGameInterface::SlotEntry::refresh()
{
    m_material.reset();
    m_map.reset();
    m_horizontalScale = 0.0f;
    m_verticalScale = 0.0f;
    SaveHeader header;
    try {
        const ArchiveHandlingOff archiveOff;
        const std::vector<unsigned char> bytes = readHeaderChunk(m_fileName, m_thumbnailWidth, m_thumbnailHeight);
        O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        file.setFilename(m_fileName.c_str());
        readSaveHeader(file, m_thumbnailWidth, m_thumbnailHeight, header);
        showThumbnail(*header.thumbnail);
    } catch (O_Exception* e) {
        // A broken file: the entry keeps what could be read of its text and shows no picture.
        Sys.verbose("%s\n", e->getErrorMessage());
        m_material.reset();
        m_map.reset();
        m_horizontalScale = 0.0f;
        m_verticalScale = 0.0f;
    }
    if (header.description) {
        m_description = header.version == kSaveVersion ? *header.description : *header.description + " (old)";
    }
}

void Duskfall_SaveGameInterface::SlotEntry::showThumbnail(const G_Image& thumbnail)
{
    const int w = thumbnail.getWidth();
    const int h = thumbnail.getHeight();
    const P_Driver* driver = P_Driver::m_initializedDriver;
    int pw = 0;
    int ph = 0;
    thumbnailTextureSize(w, h, driver ? driver->getDriverCaps() : nullptr, pw, ph);
    G_Image padded(pw, ph);
    padded.copy(thumbnail, 0, 0);
    auto map = std::make_unique<P_Map>(padded, nullptr);
    map->m_levelLimit = 1;
    map->validate();
    auto material = std::make_unique<P_Material>();
    material->init(1, 1);
    material->addTextureLayer(0, 0, P_Material::BLEND_OPAQUE, P_Material::FILTER_DEFAULT, P_Material::ADDRESS_WRAP);
    material->setTexture(0, map.get());
    material->enableFogging(false);
    m_map = std::move(map);
    m_material = std::move(material);
    m_horizontalScale = static_cast<float>(w) / static_cast<float>(pw);
    m_verticalScale = static_cast<float>(h) / static_cast<float>(ph);
}

Duskfall_SaveGameInterface::Duskfall_SaveGameInterface() = default;

Duskfall_SaveGameInterface::~Duskfall_SaveGameInterface()
{
    deinit();
}

void Duskfall_SaveGameInterface::init(const Duskfall_SaveGameConfig* settings, const X_SharedDBStringTable* stringTable,
                                      Duskfall_GameModeInterface* gameMode, X_GraphicNovelMode* graphicNovelMode,
                                      X_HUDMode* hudMode)
{
    deinit();
    m_settings = settings;
    m_stringTable = stringTable;
    m_gameMode = gameMode;
    m_graphicNovelMode = graphicNovelMode;
    m_hudMode = hudMode;
    m_initialised = true;
    m_thumbnail = std::make_unique<G_Image>(static_cast<int>(settings->getScreenShotWidth()),
                                            static_cast<int>(settings->getScreenShotHeight()));
    setLastSavedGame(Duskfall_ProfileValues::getString(kProfileSection, kLastSavedGameValue, ""));
    m_saveFolder = File.getCurrentDirectory() + "/savegames";
    const std::string documents = documentsFolder();
    if (!documents.empty()) {
        m_saveFolder = documents + "/Duskfall Savegames";
    }
    // Saves killed before their rename left temporaries; nothing saves before this point.
    File.removeStaleTemporaries(m_saveFolder.c_str());
}

void Duskfall_SaveGameInterface::deinit()
{
    if (!m_initialised) {
        return;
    }
    writeLastSavedGame();
    m_slots.clear();
    m_thumbnail.reset();
    m_settings = nullptr;
    m_stringTable = nullptr;
    m_gameMode = nullptr;
    m_graphicNovelMode = nullptr;
    m_hudMode = nullptr;
    setLastSavedGame({});
    m_initialised = false;
}

std::optional<std::string> Duskfall_SaveGameInterface::documentsFolderOf(std::string_view userDirs,
                                                                         std::string_view home)
{
    const std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    while (!userDirs.empty()) {
        const std::size_t end = userDirs.find('\n');
        const std::string_view line = userDirs.substr(0, end);
        userDirs = end == std::string_view::npos ? std::string_view() : userDirs.substr(end + 1);
        if (line.rfind(key, 0) != 0 || line.size() <= key.size() || line.back() != '"') {
            continue;
        }
        std::string value(line.substr(key.size(), line.size() - key.size() - 1));
        if (value.rfind("$HOME", 0) == 0 && !home.empty()) {
            value = std::string(home) + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') {
            return value;
        }
    }
    return std::nullopt;
}

std::os Duskfall_SaveGameInterface::getSlotFileName(int slot) const
{
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "/savegame%03i.dfs", slot);
    return m_saveFolder + leaf;
}

void Duskfall_SaveGameInterface::setLastSavedGame(std::os fileName)
{
    m_lastSavedGame = std::move(fileName);
    m_lastSavedGameIsSave.reset();
}

void Duskfall_SaveGameInterface::writeLastSavedGame() const
{
    (void)Duskfall_ProfileValues::writeString(kProfileSection, kLastSavedGameValue, m_lastSavedGame.c_str());
}

std::os Duskfall_SaveGameInterface::makeDescription(int slot, const std::os& levelName) const
{
    std::os description = timeStamp() + " - " + levelName;
    if (slot == getQuickSaveSlot()) {
        description = std::os(m_stringTable->getString("QuickSaveGameDescriptionPrefix")) + description;
    } else if (slot == getAutoSaveSlot()) {
        description = std::os(m_stringTable->getString("AutoSaveGameDescriptionPrefix")) + description;
    }
    return description;
}

bool Duskfall_SaveGameInterface::writeFile(O_MemoryFile& file, const std::os& fileName, std::os& failed)
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_saveFolder.c_str(), error) &&
        !std::filesystem::create_directories(m_saveFolder.c_str(), error)) {
        Sys.verbose("%s: cannot create the save folder %s\n", kSender, o_printable(m_saveFolder).c_str());
        failed = m_saveFolder;
        return false;
    }
    if (file.save(fileName.c_str()) != 1) {
        failed = fileName;
        return false;
    }
    return true;
}

bool Duskfall_SaveGameInterface::copyQuickSaveToBackup(std::os& failed)
{
    const std::os quick = getSlotFileName(getQuickSaveSlot());
    if (!isSaveGameFile(quick)) {
        return true;
    }
    try {
        checkFileLength(quick);
    } catch (O_Exception* e) {
        // No save this game wrote: the backup keeps the quick save it holds, and the new one replaces this file.
        Sys.verbose("%s: the quick save is not kept in the backup slot: %s\n", kSender, e->getErrorMessage());
        return true;
    }
    const std::os backup = getSlotFileName(getQuickSaveBackupSlot());
    // Copied a piece at a time: the check bounds the file, but not what it may have grown to since.
    if (File.copy(quick.c_str(), backup.c_str()) != 1) {
        Sys.verbose("%s: the quick save could not be copied to %s\n", kSender, o_printable(backup).c_str());
        failed = backup;
        return false;
    }
    slotWritten(getQuickSaveBackupSlot());
    return true;
}

void Duskfall_SaveGameInterface::showFolderInPlace(const std::os& fileName)
{
    std::error_code error;
    if (!fileName.empty() && std::filesystem::is_directory(fileName.c_str(), error)) {
        const std::os text = o_printable(withoutSaveFolder(fileName.c_str())) + " is a folder, not a save file";
        printOnHUD(text.c_str(), kSender);
    }
}

bool Duskfall_SaveGameInterface::save(int slot, const std::os& levelName, bool silent)
{
    if (!m_initialised) {
        return false;
    }
    O_MemoryFile file(kInitialSize);
    const ArchiveHandlingOff archiveOff;
    const std::os previousLastSavedGame = m_lastSavedGame;
    bool counted = false;
    if (!silent) {
        // Counted before the game state is written, because the count is part of it.
        const int before = m_gameMode->getSavesLeft();
        m_gameMode->countSave();
        counted = m_gameMode->getSavesLeft() != before;
    }
    const std::os fileName = getSlotFileName(slot);
    setLastSavedGame(fileName);
    auto undo = [&] {
        if (counted) {
            m_gameMode->refundSave();
        }
        setLastSavedGame(previousLastSavedGame);
        writeLastSavedGame();
    };

    bool written = false;
    std::os failed;
    try {
        const std::os description = makeDescription(slot, levelName);
        const std::ov<unsigned char> thumbnail = m_thumbnail->saveBuffer(G_Image::FORMAT_RAW);
        file.createChunk(kHeaderChunk, kHeaderChunkVersion);
        file << kSaveVersion << description << static_cast<int>(thumbnail.size());
        file.write(thumbnail.data(), static_cast<unsigned>(thumbnail.size()));
        file.closeChunk();
        if (!silent) {
            stepLoadingScreen("DF_SGI_SAVE1", 1.0f);
        }
        m_gameMode->saveGameState(file, silent);
        if (m_graphicNovelMode) {
            m_graphicNovelMode->save(file);
        }
        if (!silent) {
            stepLoadingScreen("DF_SGI_SAVE2", 1.0f);
        }
        if (m_hudMode) {
            m_hudMode->save(file);
        }
        // The previous quick save goes to the backup slot before the new one replaces it; where it cannot, the
        // save is refused rather than lose it.
        written = (slot != getQuickSaveSlot() || copyQuickSaveToBackup(failed)) && writeFile(file, fileName, failed);
    } catch (O_Exception*) {
        undo();
        throw;
    }
    if (!silent) {
        stepLoadingScreen("DF_SGI_SAVE3", 1.0f);
    }
    if (!written) {
        undo();
        printOnHUD(m_settings->getSavingFailedHUDText().c_str(), kSender);
        showFolderInPlace(failed);
        return false;
    }
    if (!silent) {
        showSaveResult();
    }
    slotWritten(slot);
    writeLastSavedGame();
    return true;
}

void Duskfall_SaveGameInterface::showSaveResult()
{
    const int left = m_gameMode->getSavesLeft();
    if (left == Duskfall_GameModeInterface::kUnlimitedSaves) {
        printOnHUD(m_settings->getSaveHUDText().c_str(), kSender);
        return;
    }
    // The settings text is a format only when it holds exactly the one count it is given.
    const std::os& text = m_settings->getSaveLimitedHUDText();
    if (!takesOneCount(text)) {
        printOnHUD(text.c_str(), kSender);
        return;
    }
    const int size = std::snprintf(nullptr, 0, text.c_str(), left);
    std::string formatted(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(formatted.data(), formatted.size(), text.c_str(), left);
    printOnHUD(formatted.c_str(), kSender);
}

void Duskfall_SaveGameInterface::loadSlot(int slot)
{
    loadFile(getLoadFileName(slot));
}

std::os Duskfall_SaveGameInterface::getLoadFileName(int slot) const
{
    return slot == kLastSavedGame ? m_lastSavedGame : getSlotFileName(slot);
}

void Duskfall_SaveGameInterface::loadFile(const std::os& fileName)
{
    if (!m_initialised) {
        return;
    }
    const ArchiveHandlingOff archiveOff;
    // The header chunk alone first, as the slot list reads it; then the file is read whole, only once its size is
    // one a save can have and its chunks fill it.
    const unsigned width = m_settings->getScreenShotWidth();
    const unsigned height = m_settings->getScreenShotHeight();
    {
        const std::vector<unsigned char> bytes = readHeaderChunk(fileName, width, height);
        O_MemoryFile headerChunk(bytes.data(), static_cast<unsigned>(bytes.size()));
        headerChunk.setFilename(fileName.c_str());
        SaveHeader header;
        readSaveHeader(headerChunk, width, height, header);
        if (header.version != kSaveVersion) {
            O_Exception::raise<Duskfall_SaveGameInterfaceException_OldVersion>(
                "Save game \"%s\" version is %i, version %i expected", o_printable(fileName).c_str(), header.version,
                kSaveVersion);
        }
    }
    checkFileLength(fileName);
    O_MemoryFile file(kInitialSize);
    file.construct(fileName.c_str());
    file.openChunk(kHeaderChunk);
    file.skipChunk();
    // A file can turn out broken half-way through the states, after some of the game has taken its values (or
    // the level was taken down): the game as it stands is kept in memory and read back then, so that a refused
    // save never costs the running game.
    const bool levelBefore = m_gameMode->isLevelRunning();
    std::unique_ptr<O_MemoryFile> before = runningGame();
    try {
        readStates(file, true);
    } catch (O_Exception* error) {
        // Reading the kept game may raise and catch exceptions of the same class, whose one instance holds the text
        // and its cause: they are put back before the refusal goes on.
        const std::string why = error->getErrorMessage();
        const std::string cause = error->getCause();
        if (before) {
            try {
                readStates(*before, false);
            } catch (O_Exception* again) {
                Sys.verbose("%s: the game before the load could not be read back: %s\n", kSender,
                            again->getErrorMessage());
            }
        }
        // With no game before it to go back to, a level the file had started (its game state read, a later chunk
        // refused) would run the refused file's world, and the next save would write it: it goes.
        if (!levelBefore && m_gameMode->isLevelRunning()) {
            m_gameMode->endLevel();
        }
        error->setErrorText(why.c_str());
        error->setCause(cause.c_str());
        throw;
    }
    // Only a game that was read whole is loaded, and becomes the last saved game.
    printOnHUD(m_settings->getLoadHUDText().c_str(), kSender);
    setLastSavedGame(fileName);
    writeLastSavedGame();
}

std::unique_ptr<O_MemoryFile> Duskfall_SaveGameInterface::runningGame()
{
    if (!m_gameMode->isLevelRunning()) {
        return nullptr;
    }
    O_MemoryFile written(kInitialSize);
    try {
        m_gameMode->saveGameState(written, true);
        if (m_graphicNovelMode) {
            m_graphicNovelMode->save(written);
        }
        if (m_hudMode) {
            m_hudMode->save(written);
        }
    } catch (O_Exception* error) {
        Sys.verbose("%s: the running game cannot be kept while a save loads: %s\n", kSender, error->getErrorMessage());
        return nullptr;
    }
    return std::make_unique<O_MemoryFile>(written.getData(), written.getSize());
}

void Duskfall_SaveGameInterface::readStates(O_MemoryFile& file, bool phases)
{
    m_gameMode->loadGameState(file);
    if (m_graphicNovelMode) {
        m_graphicNovelMode->load(file);
    }
    if (phases) {
        stepLoadingScreen("DF_SGI_LOAD1", 1.0f);
    }
    if (m_hudMode) {
        m_hudMode->load(file);
    }
    if (phases) {
        stepLoadingScreen("DF_SGI_LOAD2", 1.0f);
    }
}

bool Duskfall_SaveGameInterface::isSaveGameFile(const std::os& fileName)
{
    const std::size_t length = fileName.size();
    if (length <= 4 || !o_striequal(std::string_view(fileName.c_str() + length - 4, 4), ".dfs")) {
        return false;
    }
    const ArchiveHandlingOff archiveOff;
    if (!File.exists(fileName.c_str())) {
        return false;
    }
    try {
        O_FileStream stream(fileName.c_str(), 0);
        std::vector<unsigned char> bytes;
        const std::optional<ChunkHeader> first = readFirstChunkHeader(stream, bytes);
        // What opening the chunk in the whole file would check: its identifier, and a body the file holds.
        return first && first->id == kHeaderChunk && first->version == kHeaderChunkVersion &&
               first->size <= stream.getSize() - kChunkHeaderBytes;
    } catch (O_Exception*) {
        return false;
    }
}

unsigned long long Duskfall_SaveGameInterface::getMaxSaveFileBytes() const
{
    const unsigned width = m_settings ? m_settings->getScreenShotWidth() : 0u;
    const unsigned height = m_settings ? m_settings->getScreenShotHeight() : 0u;
    return kChunkHeaderBytes + mostHeaderChunkBytes(width, height) + kMaxStateBytes;
}

void Duskfall_SaveGameInterface::checkFileLength(const std::os& fileName) const
{
    const ArchiveHandlingOff archiveOff;
    O_FileStream stream(fileName.c_str(), 0);
    const unsigned long long size = stream.getSize();
    if (size == 0) {
        raiseBrokenLength(fileName, "empty, a save begins with its header chunk");
    }
    const unsigned long long most = getMaxSaveFileBytes();
    if (size > most) {
        raiseBrokenLength(fileName, "%llu bytes, a save holds at most %llu", size, most);
    }
    // One pass: a window of the file is read at a time, and the headers that lie in it are taken from it; a body
    // that reaches past the window is stepped over by moving the stream, so that no large body is ever read.
    std::vector<unsigned char> window(kWalkWindowBytes);
    unsigned long long windowAt = 0;
    std::size_t windowBytes = 0;
    unsigned long long at = 0;
    while (at < size) {
        if (size - at < kChunkHeaderBytes) {
            raiseBrokenLength(fileName, "%llu bytes at byte %llu behind the last chunk, fewer than a chunk's header",
                              size - at, at);
        }
        if (at < windowAt || at + kChunkHeaderBytes > windowAt + windowBytes) {
            stream.seek(at);
            windowAt = at;
            windowBytes = stream.read(window.data(), static_cast<unsigned>(window.size()));
            if (windowBytes < kChunkHeaderBytes) {
                raiseBrokenLength(fileName, "the chunk header at byte %llu could not be read", at);
            }
        }
        const ChunkHeader chunk = chunkHeaderAt(window.data() + (at - windowAt));
        const unsigned long long after = size - at - kChunkHeaderBytes;
        if (chunk.size > after) {
            raiseBrokenLength(fileName, "chunk 0x%x at byte %llu holds %u bytes, %llu follow its header", chunk.id, at,
                              chunk.size, after);
        }
        at += kChunkHeaderBytes + chunk.size;
    }
}

bool Duskfall_SaveGameInterface::slotExists(int slot) const
{
    return isSaveGameFile(getSlotFileName(slot));
}

bool Duskfall_SaveGameInterface::hasLastSavedGame() const
{
    if (!m_lastSavedGameIsSave) {
        m_lastSavedGameIsSave = isSaveGameFile(m_lastSavedGame);
    }
    return *m_lastSavedGameIsSave;
}

bool Duskfall_SaveGameInterface::checkSaveFile(const std::os& fileName)
{
    if (isSaveGameFile(fileName)) {
        return true;
    }
    // No name is no refusal: there is no saved game, which the HUD's text says.
    if (!fileName.empty()) {
        Sys.output(O_STR("%s: no save game to load: %s\n", o_printable(fileName).c_str(), whyNoSaveGame(fileName)));
    }
    if (m_settings) {
        printOnHUD(m_settings->getSaveGameNotFoundHUDText().c_str(), kSender);
        showFolderInPlace(fileName);
    }
    return false;
}

bool Duskfall_SaveGameInterface::checkSlot(int slot)
{
    return checkSaveFile(slot == kLastSavedGame ? m_lastSavedGame : getSlotFileName(slot));
}

bool Duskfall_SaveGameInterface::canSave(int)
{
    if (!m_initialised) {
        return false;
    }
    if (!m_gameMode->canSaveNow()) {
        printOnHUD(m_settings->getCannotSaveHUDText().c_str(), kSender);
        return false;
    }
    if (m_gameMode->getSavesLeft() == 0 && !DuskfallCommandLine::isDeveloper()) {
        printOnHUD(m_settings->getUnableToSaveHUDText().c_str(), kSender);
        return false;
    }
    return true;
}

void Duskfall_SaveGameInterface::setMenuSlots(std::vector<int> slots)
{
    m_menuSlots = std::move(slots);
}

std::vector<int> Duskfall_SaveGameInterface::getSaveSlots() const
{
    std::vector<int> slots = m_menuSlots;
    slots.insert(slots.end(), {getAutoSaveSlot(), getQuickSaveSlot(), getQuickSaveBackupSlot()});
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    return slots;
}

Duskfall_SaveGameInterface::LoadRefusal Duskfall_SaveGameInterface::takeLoadRefusal()
{
    return std::exchange(m_loadRefusal, {});
}

Duskfall_SaveGameInterface::LoadRefusal
Duskfall_SaveGameInterface::describeLoadRefusal(const std::os& fileName, const O_Exception& refusal) const
{
    LoadRefusal why{describeRefusal(fileName, refusal, false), {}};
    why.where = describeRefusal(fileName, refusal, true).substr(why.what.size());
    return why;
}

std::os Duskfall_SaveGameInterface::describeRefusal(const std::os& fileName, const O_Exception& refusal,
                                                    bool withChain) const
{
    const std::os file = withoutSaveFolder(fileName.c_str());
    // The readers' texts name the file first; once before the cause is enough.
    const auto unnamed = [named = file + ": ", &file](std::os text) {
        for (std::size_t at = text.find(named); !file.empty() && at != std::os::npos; at = text.find(named, at)) {
            text.erase(at, named.size());
        }
        return text;
    };
    const std::os cause = withoutSaveFolder(refusal.getCause());
    std::os shown = file + " cannot be loaded: " + unnamed(cause);
    // The chunks it was found in: the whole text up to the cause it ends with (all of it, when cut before that).
    std::os chain = withoutSaveFolder(refusal.getErrorMessage());
    if (!withChain || chain == cause) {
        return shown;
    }
    if (chain.size() > cause.size() && chain.compare(chain.size() - cause.size(), cause.size(), cause) == 0) {
        chain.erase(chain.size() - cause.size());
    }
    chain = unnamed(chain);
    chain.erase(chain.find_last_not_of(": ") + 1);
    if (!chain.empty()) {
        shown += " - in " + chain;
    }
    return shown;
}

void Duskfall_SaveGameInterface::reportRefusal(const std::os& fileName, const O_Exception& refusal) const
{
    std::string text = refusal.getErrorMessage();
    // The readers' texts name the file first; a refusal from elsewhere (memory that ran out) does not.
    if (text.find(fileName.c_str()) == std::string::npos) {
        text = std::string(o_printable(fileName).c_str()) + ": " + text;
    }
    // A text cut at the exception's length has lost its end, where the cause stands.
    const std::string cause = refusal.getCause();
    if (text.size() < cause.size() || text.compare(text.size() - cause.size(), cause.size(), cause) != 0) {
        text += " ... " + cause;
    }
    Sys.output(O_STR("%s\n", text.c_str()));
}

std::os Duskfall_SaveGameInterface::withoutSaveFolder(const char* text) const
{
    std::string shown = text ? text : "";
    const std::string folder = std::string(m_saveFolder.c_str()) + "/";
    for (std::size_t at = shown.find(folder); !m_saveFolder.empty() && at != std::string::npos;
         at = shown.find(folder, at)) {
        shown.erase(at, folder.size());
    }
    return shown.c_str();
}

void Duskfall_SaveGameInterface::clearLastSavedGame()
{
    setLastSavedGame({});
    writeLastSavedGame();
}

void Duskfall_SaveGameInterface::storeThumbnail(const G_Image& image)
{
    if (m_thumbnail) {
        m_thumbnail->copyWithScale(image, 1.0f);
    }
}

Duskfall_SaveGameInterface::SlotEntry* Duskfall_SaveGameInterface::getSlotEntry(int slot)
{
    auto found = m_slots.find(slot);
    if (found == m_slots.end()) {
        found = m_slots.emplace(slot, lookAtSlot(slot)).first;
    }
    return found->second.entry.get();
}

std::os Duskfall_SaveGameInterface::getSlotDescription(int slot)
{
    const SlotEntry* entry = getSlotEntry(slot);
    if (!entry) {
        return {};
    }
    const std::os& description = entry->getDescription();
    if (slot != getQuickSaveBackupSlot() || !m_stringTable) {
        return description;
    }
    try {
        const std::os quick = m_stringTable->getString("QuickSaveGameDescriptionPrefix");
        const std::os previous = m_stringTable->getString("PreviousQuickSaveGameDescriptionPrefix");
        return previous + description.substr(description.rfind(quick, 0) == 0 ? quick.size() : 0);
    } catch (X_SharedDBException_UndefinedStringIdentifier*) {
        return description;
    }
}

Duskfall_SaveGameInterface::ListedSlot Duskfall_SaveGameInterface::lookAtSlot(int slot) const
{
    const std::os fileName = getSlotFileName(slot);
    // Stamped before it is read: a file that changes meanwhile differs from the stamp at the next look.
    ListedSlot listed{stampOf(fileName), nullptr};
    if (listed.stamp.kind == Win32_ProfileStore::Stamp::Kind::Regular && isSaveGameFile(fileName)) {
        listed.entry = std::make_unique<SlotEntry>(fileName, m_settings ? m_settings->getScreenShotWidth() : 0u,
                                                   m_settings ? m_settings->getScreenShotHeight() : 0u);
        listed.entry->refresh();
    }
    return listed;
}

bool Duskfall_SaveGameInterface::isStillListed(int slot, ListedSlot& listed) const
{
    const std::os fileName = getSlotFileName(slot);
    const Win32_ProfileStore::Stamp stamp = stampOf(fileName);
    if (listed.stamp.isSameVersion(stamp)) {
        return true;
    }
    if (!listed.entry || !isSaveGameFile(fileName)) {
        return false;
    }
    // A save that is still one keeps its entry, whose thumbnail the menu's lines may be showing.
    listed.stamp = stamp;
    listed.entry->refresh();
    return true;
}

void Duskfall_SaveGameInterface::lookAtSaveFolder()
{
    m_lastSavedGameIsSave.reset();
    for (auto slot = m_slots.begin(); slot != m_slots.end();) {
        slot = isStillListed(slot->first, slot->second) ? std::next(slot) : m_slots.erase(slot);
    }
}

void Duskfall_SaveGameInterface::slotWritten(int slot)
{
    m_lastSavedGameIsSave.reset();
    if (const auto found = m_slots.find(slot); found != m_slots.end() && !isStillListed(slot, found->second)) {
        m_slots.erase(found);
    }
}

Win32_ProfileStore::Stamp Duskfall_SaveGameInterface::stampOf(const std::os& fileName)
{
    const ArchiveHandlingOff archiveOff;
    const std::os path = File.resolveForReading(fileName.c_str());
    return Win32_ProfileStore::stamp(path.empty() ? fileName.c_str() : path.c_str());
}
