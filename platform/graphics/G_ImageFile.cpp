#include "G_ImageFile.h"

#include "O_FileLoad.h"

#include <climits>
#include <string>

namespace g_file {

namespace {
void explain(const char* name, O_FileException* e, std::string* reason)
{
    if (reason) {
        // The file layer's text starts with the name the caller already shows.
        const std::string text = e->getErrorMessage();
        const std::string prefix = std::string(name ? name : "") + ": ";
        *reason = text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    }
}
} // namespace

std::optional<O_FileBytes> readAll(const char* name, std::string* reason)
{
    try {
        // The bytes as read, without a copy or a zero-fill first: pictures are decoded straight from them.
        return o_readWholeFile(name);
    } catch (O_FileException* e) {
        explain(name, e, reason);
        return std::nullopt;
    }
}

std::optional<std::vector<unsigned char>> readStart(const char* name, std::size_t size, std::string* reason)
{
    try {
        O_FileStream stream(name, 0);
        std::vector<unsigned char> bytes(size);
        bytes.resize(stream.read(bytes.data(), static_cast<unsigned>(size)));
        return bytes;
    } catch (O_FileException* e) {
        explain(name, e, reason);
        return std::nullopt;
    }
}

bool writeAll(const char* name, const void* data, std::size_t size)
{
    return size <= UINT_MAX && File.save(name, data, static_cast<unsigned>(size)) == 1;
}

} // namespace g_file
