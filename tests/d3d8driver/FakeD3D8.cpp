// A library under Direct3D 8's name that exports something else.

extern "C" int duskfallFakeDirect3D()
{
    return 8;
}
