/*
 * Keeps encoded pictures from a level file and turns them into engine objects on request. Bytes go
 * from the file into one static buffer shared by the images, then into an exact-sized copy owned
 * by the image, from which createImage decodes. A lightmap goes one step further: it builds an
 * engine map from the decoded picture once and then hands out that same map. Both containers free
 * the shared buffer after reading, and their releaseImageData drops the encoded bytes, so maps
 * have to be built before that call.
 */
#include "leveldb/X_LevelDBImage.h"

#include "G_Image.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Map.h"

int X_LevelDBImage::sm_instanceCount = 0;
unsigned char* X_LevelDBImage::sm_decodeBuffer = nullptr;
int X_LevelDBImage::sm_decodeCapacity = 0;
int X_LevelDBLightmap::sm_bitsPerTexel = 1;

X_LevelDBImage::X_LevelDBImage()
{
    ++sm_instanceCount;
}

X_LevelDBImage::~X_LevelDBImage()
{
    // The bytes go whatever the format code says: an image read with the released code still owns them.
    m_data.reset();
    if (--sm_instanceCount == 0) {
        releaseDecodeBuffer();
    }
}

void X_LevelDBImage::read(O_MemoryFile& f)
{
    unsigned format = 0;
    int size = 0;
    f >> format >> size;
    if (size < 0 || static_cast<unsigned>(size) > f.getBytesLeft()) {
        X_LevelDBFileCheck::raise<X_LevelDBException_BadCount>(f, "image of %d bytes at byte %u, %u left", size,
                                                               f.getPosition(), f.getBytesLeft());
    }
    // Sizes of 100, 300 and 200 bytes allocate twice, for 100 and for 300; the last one reuses the
    // larger buffer.
    if (size > sm_decodeCapacity) {
        delete[] sm_decodeBuffer;
        sm_decodeBuffer = nullptr;
        sm_decodeBuffer = new unsigned char[static_cast<std::size_t>(size)];
        Sys.verbose("X_LevelDBImage decode buffer reallocate, %d -> %d\n", sm_decodeCapacity, size);
        sm_decodeCapacity = size;
    }
    m_format = format;
    f.read(sm_decodeBuffer, static_cast<unsigned>(size));
    setData(format, sm_decodeBuffer, size);
}

void X_LevelDBImage::write(O_MemoryFile& f)
{
    f << m_format << m_size;
    if (m_size > 0) {
        f.write(m_data.get(), static_cast<unsigned>(m_size));
    }
}

void X_LevelDBImage::setData(unsigned format, const unsigned char* bytes, int count)
{
    // The old bytes go first, so the source must not point into this image's own data. A count of
    // 0 or less leaves an image without bytes that still carries the given format.
    m_data.reset();
    m_size = 0;
    m_format = format;
    if (count > 0) {
        m_data = std::make_unique<unsigned char[]>(static_cast<std::size_t>(count));
        O_Memory::copy(m_data.get(), bytes, static_cast<std::size_t>(count));
        m_size = count;
    }
}

void X_LevelDBImage::releaseData()
{
    // An image that holds no bytes keeps its format code, so a second release changes nothing.
    if (!m_data) {
        return;
    }
    m_format = kReleasedFormat;
    m_data.reset();
    m_size = 0;
}

G_Image* X_LevelDBImage::createImage() const
{
    if (!hasData()) {
        O_Exception::raise<X_LevelDBException_DataReleased>(
            "X_LevelDBImage: the bytes of this image were released (format %u, %d bytes); it cannot be decoded",
            m_format, m_size);
    }
    // The unique_ptr frees the picture if construct throws; release hands it to the caller on
    // success.
    std::unique_ptr<G_Image> image(newImage());
    image->construct(static_cast<int>(m_format), m_data.get(), static_cast<std::size_t>(m_size));
    return image.release();
}

void X_LevelDBImage::deleteImage(G_Image* image)
{
    delete image;
}

G_Image* X_LevelDBImage::newImage()
{
    return new G_Image();
}

X_LevelDBLightmap::~X_LevelDBLightmap()
{
    delete m_engineMap;
    m_engineMap = nullptr;
}

P_Map* X_LevelDBLightmap::getMap()
{
    if (m_engineMap) {
        return m_engineMap;
    }
    std::unique_ptr<G_Image> image(createImage());
    auto map = std::make_unique<P_Map>();
    map->construct(*image, nullptr);
    map->setName(O_STR("LDB lightmap %ix%i", image->getWidth(), image->getHeight()));
    image.reset();
    // The static setting is taken when the map is built; changing it later does not touch a map
    // already made.
    map->m_bitsPerTexel = static_cast<P_Map::BitsPerTexel>(sm_bitsPerTexel);
    map->m_levelLimit = getLevelLimit();
    map->m_reserved = getReservedValue();
    map->m_mapKind = 2; // level textures and lightmaps follow the texture-detail setting
    map->validate();
    // Stored once complete: if a step above throws, m_engineMap stays null and the next call
    // starts over.
    m_engineMap = map.release();
    return m_engineMap;
}

void X_LevelDBImage::releaseDecodeBuffer()
{
    delete[] sm_decodeBuffer;
    sm_decodeBuffer = nullptr;
    sm_decodeCapacity = 0;
}

X_LevelDBTextureImageContainer::X_LevelDBTextureImageContainer()
    : X_LevelDBNamedObjectContainer("X_LevelDBTextureImageContainer")
{}

X_LevelDBTextureImageContainer::~X_LevelDBTextureImageContainer()
{
    // Done here because a virtual call made during the base destructor would no longer reach this
    // class's deleteArray.
    clear();
}

void X_LevelDBTextureImageContainer::read(O_MemoryFile& f)
{
    try {
        X_LevelDBNamedObjectContainer::read(f);
    } catch (O_Exception*) {
        X_LevelDBImage::releaseDecodeBuffer();
        throw;
    }
    X_LevelDBImage::releaseDecodeBuffer();
}

void X_LevelDBTextureImageContainer::releaseImageData()
{
    for (const Entry& e : getEntries()) {
        e.second->releaseData();
    }
}

void* X_LevelDBTextureImageContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    return newArray<X_LevelDBTextureImage>(count, stride, base);
}

void X_LevelDBTextureImageContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBTextureImage>(array);
}

X_LevelDBLightmapContainer::X_LevelDBLightmapContainer(X_LevelDBLevel* level)
    : X_LevelDBLevelRecordContainer("X_LevelDBLightmapContainer", level)
{}

void X_LevelDBLightmapContainer::read(O_MemoryFile& f)
{
    try {
        X_LevelDBLevelRecordContainer::read(f);
    } catch (O_Exception*) {
        X_LevelDBImage::releaseDecodeBuffer();
        throw;
    }
    X_LevelDBImage::releaseDecodeBuffer();
}

void X_LevelDBLightmapContainer::releaseImageData()
{
    // A lightmap whose map was already built still returns it afterwards.
    for (const Entry& e : getEntries()) {
        e.second->releaseData();
    }
}
