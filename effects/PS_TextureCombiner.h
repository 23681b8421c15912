#pragma once

// The cache of textures that particle systems combine from several maps. No system combines maps yet, so the
// cache stays empty; the level start empties it all the same and the count shows that it did.

class PS_TextureCombiner
{
public:
    static void clearCache();
    static int getClearCount();
};
