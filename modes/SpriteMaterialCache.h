#pragma once

// One prototype material per blending mode for every picture tile and advanced sprite, handed out as copies.
// The prototypes live while at least one divider or advanced sprite is registered; the cache itself is made on
// first use and goes with the last registration, so no sprite destroyed late at exit meets a dead cache.
// Main thread only.

#include <memory>

class P_Material;

class SpriteMaterialCache
{
public:
    static constexpr int kFilterMode = 0x4000000;
    static constexpr int kAddressMode = 0x20000000;

    // Held by every divider and advanced sprite for its lifetime.
    class Registration
    {
    public:
        Registration();
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        bool m_registered;
    };

    // A validated copy of the prototype of that blending mode, made on first request. Throws
    // P_DriverException_Failed without a render driver that has a display mode open, and
    // O_MemoryException_Allocation.
    static std::unique_ptr<P_Material> getMaterial(int blendingMode);
    static int getFilterMode() { return kFilterMode; }
    static int getAddressMode() { return kAddressMode; }

    // Prototypes held now (0 once the last registration is gone).
    static int getPrototypeCount();
};

// A default-constructed material. Throws O_MemoryException_Allocation.
std::unique_ptr<P_Material> newMaterial();
