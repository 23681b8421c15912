#pragma once

// The pictures a level file carries: texture images of the materials (by name) and lightmaps (by index).
// Each keeps the encoded bytes with the graphics library's format code until the engine maps are built from
// it; the importer then releases the bytes. Reading stages every image through one shared buffer that only
// grows, so hundreds of images allocate the staging memory a few times. Main thread only.

#include "leveldb/X_LevelDBObjectContainer.h"

#include <memory>

class G_Image;
class P_Map;

class X_LevelDBImage : public X_LevelDBObjectBase
{
public:
    // The format code of an image whose bytes were released.
    static constexpr unsigned kReleasedFormat = 6;
    // format, size
    static constexpr unsigned kMinimumFileSize = 8;

    X_LevelDBImage();
    ~X_LevelDBImage() override;

    // A size below 0 or beyond the bytes left is X_LevelDBException_BadCount.
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // Replaces the bytes with a copy of count bytes.
    void setData(unsigned format, const unsigned char* bytes, int count);
    bool hasData() const { return m_data && m_size > 0 && m_format != kReleasedFormat; }
    void releaseData();

    // Decodes the bytes into a new picture; the caller owns it and deletes it with deleteImage. Without bytes:
    // X_LevelDBException_DataReleased; bytes the graphics library cannot decode: its G_ImageLoaderException.
    G_Image* createImage() const;
    static void deleteImage(G_Image* image);
    static G_Image* newImage(); // caller owns the result

    unsigned getFormat() const { return m_format; }
    const unsigned char* getData() const { return m_data.get(); }
    int getSize() const { return m_size; }

    static void releaseDecodeBuffer();
    static int getInstanceCount() { return sm_instanceCount; }
    static int getDecodeBufferCapacity() { return sm_decodeCapacity; }

private:
    unsigned m_format = 0;
    std::unique_ptr<unsigned char[]> m_data;
    int m_size = 0;

    static int sm_instanceCount;
    static unsigned char* sm_decodeBuffer; // owned; grows to the largest image read
    static int sm_decodeCapacity;
};

class X_LevelDBTextureImage : public X_LevelDBImage
{
};

// Owned by the material container; keyed by image name.
class X_LevelDBTextureImageContainer : public X_LevelDBNamedObjectContainer<X_LevelDBTextureImage>
{
public:
    X_LevelDBTextureImageContainer();
    ~X_LevelDBTextureImageContainer() override;

    // Frees the shared read buffer afterwards, also when reading fails.
    void read(O_MemoryFile& f) override;
    // The importer calls it once the engine maps are built.
    void releaseImageData();

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};

// A lightmap builds its engine map on first request and owns it.
class X_LevelDBLightmap : public X_LevelDBImage
{
public:
    X_LevelDBLightmap() = default;
    ~X_LevelDBLightmap() override;

    // The same map on every call. Asked for the first time after the bytes were released:
    // X_LevelDBException_DataReleased.
    virtual P_Map* getMap();

    static void setBitsPerTexel(int bits) { sm_bitsPerTexel = bits; }
    static int getBitsPerTexel() { return sm_bitsPerTexel; }
    static int getLevelLimit() { return 1; }
    static int getReservedValue() { return 0; }

private:
    P_Map* m_engineMap = nullptr; // owned

    static int sm_bitsPerTexel;
};

// Keyed by the lightmap index that mesh polygons store.
class X_LevelDBLightmapContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBIndexedObjectContainer<X_LevelDBLightmap>, X_LevelDBLightmap>
{
public:
    explicit X_LevelDBLightmapContainer(X_LevelDBLevel* level);

    // Frees the shared read buffer afterwards, also when reading fails.
    void read(O_MemoryFile& f) override;
    void releaseImageData();
};
