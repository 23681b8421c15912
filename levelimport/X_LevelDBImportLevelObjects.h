#pragma once

// The import forms of the placed records that add nothing at load: start points, characters, level items,
// triggers, spot lights and point lights. Each keeps its base's behaviour, but every record of a loaded level is
// of its import class, so its destructor runs through the import table also when the container is deleted
// through a pointer to its base class.

#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "leveldb/X_LevelDBTrigger.h"

class X_LevelDBImportStartpoint final : public X_LevelDBStartpoint
{
};
class X_LevelDBImportCharacter final : public X_LevelDBCharacter
{
};
class X_LevelDBImportLevelItem final : public X_LevelDBLevelItem
{
};
class X_LevelDBImportTrigger final : public X_LevelDBTrigger
{
};
class X_LevelDBImportStaticLight final : public X_LevelDBStaticLight
{
};
class X_LevelDBImportStaticPointLight final : public X_LevelDBStaticPointLight
{
};

// A container whose block holds import records R in place of its base's records. It clears in its own
// destructor: the base's destructor would delete the block as an array of the base class.
template <class Base, class R> class X_LevelDBImportRecordContainer : public Base
{
public:
    explicit X_LevelDBImportRecordContainer(X_LevelDBLevel* level) : Base(level) {}
    ~X_LevelDBImportRecordContainer() override { this->clear(); }

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override
    {
        R* records = this->template newArray<R>(count, stride, base);
        for (int i = 0; i < count; ++i) {
            records[i].setLevel(this->getLevel());
        }
        return records;
    }
    void deleteArray(void* array) override { this->template deleteArrayOf<R>(array); }
};

class X_LevelDBImportStartpointContainer final
    : public X_LevelDBImportRecordContainer<X_LevelDBStartpointContainer, X_LevelDBImportStartpoint>
{
public:
    using X_LevelDBImportRecordContainer::X_LevelDBImportRecordContainer;
};
class X_LevelDBImportCharacterContainer final
    : public X_LevelDBImportRecordContainer<X_LevelDBCharacterContainer, X_LevelDBImportCharacter>
{
public:
    using X_LevelDBImportRecordContainer::X_LevelDBImportRecordContainer;
};
class X_LevelDBImportLevelItemContainer final
    : public X_LevelDBImportRecordContainer<X_LevelDBLevelItemContainer, X_LevelDBImportLevelItem>
{
public:
    using X_LevelDBImportRecordContainer::X_LevelDBImportRecordContainer;
};
class X_LevelDBImportTriggerContainer final
    : public X_LevelDBImportRecordContainer<X_LevelDBTriggerContainer, X_LevelDBImportTrigger>
{
public:
    using X_LevelDBImportRecordContainer::X_LevelDBImportRecordContainer;
};
class X_LevelDBImportStaticLightContainer final
    : public X_LevelDBImportRecordContainer<X_LevelDBStaticLightContainer, X_LevelDBImportStaticLight>
{
public:
    using X_LevelDBImportRecordContainer::X_LevelDBImportRecordContainer;
};
class X_LevelDBImportStaticPointLightContainer final
    : public X_LevelDBImportRecordContainer<X_LevelDBStaticPointLightContainer, X_LevelDBImportStaticPointLight>
{
public:
    using X_LevelDBImportRecordContainer::X_LevelDBImportRecordContainer;
};
