#pragma once

// The pool behind the device's vertex and index buffer managers. Idle buffers are kept by exact format and then
// by capacity, so a request takes the smallest idle buffer of its format that is large enough, the one returned
// first among equal capacities; buffers keep their Direct3D resource while idle. The pool owns every buffer it
// handed out or holds. Render thread only.

#include "P_Device.h"
#include "P_VertexFormat.h"

#include "O_Memory.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class P_D3D;

template <class Buffer> class P_D3DBufferPool
{
public:
    struct Texts
    {
        const char* request;    // written before a new buffer is made
        const char* dumpHeader; // the first line of the dump
        std::string (*describe)(const P_VertexFormat& format);
    };

    P_D3DBufferPool(P_D3D* driver, const Texts& texts) : m_driver(driver), m_texts(texts)
    {
        O_MemoryScope scope("Kiln Library");
    }
    virtual ~P_D3DBufferPool()
    {
        O_MemoryScope scope("Kiln Library");
        dump();
        deleteAll();
    }
    P_D3DBufferPool(const P_D3DBufferPool&) = delete;
    P_D3DBufferPool& operator=(const P_D3DBufferPool&) = delete;

    // A buffer of at least count elements in exactly that format; its user locks and unlocks it and gives it
    // back with recycle. A request for 0 never matches an idle buffer (count - 1 wraps) and makes an empty one.
    Buffer* request(unsigned count, const P_VertexFormat& format)
    {
        O_MemoryScope scope("Kiln Library");
        auto& idle = m_free[format];
        Buffer* buffer = nullptr;
        if (auto found = idle.upper_bound(count - 1); found != idle.end()) {
            buffer = found->second;
            idle.erase(found);
            --m_freeCount;
        } else {
            if (P_Device* device = P_Device::getDevice()) {
                device->runtimeVerbose("%s", m_texts.request);
            }
            auto fresh = std::make_unique<Buffer>();
            fresh->construct(count, format);
            buffer = fresh.release();
        }
        m_used.insert(buffer);
        ++m_usedCount;
        return buffer;
    }

    // Takes back a buffer request handed out; idle from now on, after the idle ones of its capacity.
    void recycle(Buffer* buffer)
    {
        O_MemoryScope scope("Kiln Library");
        if (m_used.erase(buffer) == 0) {
            return; // not ours, or recycled already: keeping it twice would hand it out twice
        }
        --m_usedCount;
        m_free[buffer->getFormat()].emplace(buffer->getCapacity(), buffer);
        ++m_freeCount;
    }

    // Destroys every buffer, handed out or idle.
    void deleteAll()
    {
        O_MemoryScope scope("Kiln Library");
        for (Buffer* buffer : m_used) {
            buffer->destruct();
            delete buffer;
        }
        m_used.clear();
        m_usedCount = 0;
        for (auto& [format, idle] : m_free) {
            for (auto& [capacity, buffer] : idle) {
                buffer->destruct();
                delete buffer;
            }
            idle.clear();
        }
        m_free.clear();
        m_freeCount = 0;
    }

    // The idle buffers by format, then the ones handed out, to the runtime-verbose output.
    void dump() const
    {
        P_Device* device = P_Device::getDevice();
        if (!device) {
            return;
        }
        device->runtimeVerbose("%s", m_texts.dumpHeader);
        for (const auto& [format, idle] : m_free) {
            device->runtimeVerbose("format %s\n", m_texts.describe(format).c_str());
            for (const auto& [capacity, buffer] : idle) {
                device->runtimeVerbose("  %d\n", int(capacity));
            }
        }
        for (const Buffer* buffer : m_used) {
            device->runtimeVerbose("format %s  %d\n", m_texts.describe(buffer->getFormat()).c_str(),
                                   int(buffer->getCapacity()));
        }
    }

    int getUsedCount() const { return m_usedCount; }
    int getFreeCount() const { return m_freeCount; }
    P_D3D* getDriver() const { return m_driver; }

private:
    std::map<P_VertexFormat, std::multimap<unsigned, Buffer*>> m_free;
    std::set<Buffer*> m_used;
    int m_freeCount = 0;
    int m_usedCount = 0;
    P_D3D* m_driver;
    Texts m_texts;
};
