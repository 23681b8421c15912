#include <d3d8.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace {
// The rule by which the program's LoadLibraryA finds a Windows library name on Linux: lower case, ".dll"
// dropped, "lib" in front and ".so" behind, looked for beside the executable.
std::string mappedName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
        name.resize(name.size() - 4);
    return "lib" + name + ".so";
}

TEST(D3D8LibraryTest, theWindowsNameFindsTheLibraryBesideTheProgram)
{
    ASSERT_EQ(mappedName("D3D8.DLL"), "libd3d8.so");
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    void* library = dlopen((folder / mappedName("D3D8.DLL")).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Create = IDirect3D8* (*)(UINT);
    const auto create = reinterpret_cast<Create>(dlsym(library, "Direct3DCreate8"));
    ASSERT_NE(create, nullptr) << "the entry point is exported under its plain name";
    EXPECT_EQ(dlsym(library, "_ZN16D3D8_LiveObjects5countEv"), nullptr) << "internals stay hidden";
    IDirect3D8* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_GE(d3d->GetAdapterCount(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
    dlclose(library);
}
} // namespace
