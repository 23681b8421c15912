#pragma once

// The collision bits of polygons and queries: a polygon takes part in a query only when the two masks share a
// bit. A polygon's bits come from six keys of its surface material.

class X_CollisionMask
{
public:
    static constexpr int kCharacter = 0;
    static constexpr int kBigProjectile = 1;
    static constexpr int kSmallProjectile = 2;
    static constexpr int kCamera = 3;
    static constexpr int kSmallProjectilePenetrates = 5;
    static constexpr int kAINode = 6;

    constexpr X_CollisionMask() = default;
    constexpr explicit X_CollisionMask(unsigned bits) : m_bits(bits) {}
    // Bits 0, 1, 2, 3, 5 and 6 for the true values; every other bit 0.
    X_CollisionMask(bool character, bool bigProjectile, bool smallProjectile, bool camera,
                    bool smallProjectilePenetrates, bool aiNode);

    static const X_CollisionMask all;
    static const X_CollisionMask none;
    static X_CollisionMask single(int bit) { return X_CollisionMask(1u << (bit & 31)); }

    void setAll() { m_bits = 0xFFFFFFFFu; }
    // The bit number is taken modulo 32.
    void set(int bit, bool on)
    {
        const unsigned b = 1u << (bit & 31);
        m_bits = on ? (m_bits | b) : (m_bits & ~b);
    }
    void clear(int bit) { set(bit, false); }
    X_CollisionMask operator|(X_CollisionMask other) const { return X_CollisionMask(m_bits | other.m_bits); }
    bool intersects(X_CollisionMask other) const { return (m_bits & other.m_bits) != 0; }
    bool operator==(const X_CollisionMask& other) const = default;
    unsigned getBits() const { return m_bits; }

private:
    unsigned m_bits = 0;
};

inline const X_CollisionMask X_CollisionMask::all{0xFFFFFFFFu};
inline const X_CollisionMask X_CollisionMask::none{0u};

inline X_CollisionMask::X_CollisionMask(bool character, bool bigProjectile, bool smallProjectile, bool camera,
                                        bool smallProjectilePenetrates, bool aiNode)
{
    set(kCharacter, character);
    set(kBigProjectile, bigProjectile);
    set(kSmallProjectile, smallProjectile);
    set(kCamera, camera);
    set(kSmallProjectilePenetrates, smallProjectilePenetrates);
    set(kAINode, aiNode);
}
