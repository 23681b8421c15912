// The one compilation of the Ogg Vorbis decoder the library streams music with.
#include <stb/stb_vorbis.h>
