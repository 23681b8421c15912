#include "characters/X_Crosshair.h"

#include "characters/X_CharacterChunk.h"

#include "O_MemoryFile.h"

void X_Crosshair::save(O_MemoryFile& file) const
{
    file.createChunk(0, 1);
    file << m_visible;
    file.closeChunk();
}

void X_Crosshair::load(O_MemoryFile& file)
{
    bool visible = false;
    X_CharacterChunk::read(file, "crosshair", [&file, &visible] { file >> visible; });
    m_visible = visible;
}
