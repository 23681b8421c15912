// JPEG decoding through libjpeg. Kept apart from the other codecs because libjpeg reports errors by longjmp:
// nothing with a destructor may live in the frame that calls setjmp.
#include "G_ImageCodec.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

constexpr unsigned kJpegMaxSide = 16384;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr)
{} // warnings of damaged data are not printed

// False after a libjpeg error (its text in the manager). Only plain values live in this frame.
bool run(jpeg_decompress_struct* info, ErrorManager* manager, const unsigned char* data, std::size_t size,
         g_codec::Decoded* out)
{
    if (setjmp(manager->jump)) {
        return false;
    }
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    if (info->image_width > kJpegMaxSide || info->image_height > kJpegMaxSide) {
        std::snprintf(manager->message, sizeof manager->message, "%ux%u is too large", info->image_width,
                      info->image_height);
        return false;
    }
    info->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(info);
    out->width = static_cast<int>(info->output_width);
    out->height = static_cast<int>(info->output_height);
    // Zeroed: rows a damaged file leaves unread stay black.
    g_codec::fillPixels(out->bgra, std::size_t(out->width) * out->height * 4, 0);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->bgra.data() + std::size_t(info->output_scanline) * out->width * 4;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

namespace g_codec {

std::optional<Decoded> decodeJpeg(const unsigned char* data, std::size_t size, std::string& error)
{
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.output_message = onMessage;
    jpeg_create_decompress(&info);
    Decoded out;
    const bool ok = size > 0 && run(&info, &manager, data, size, &out);
    jpeg_destroy_decompress(&info);
    if (!ok) {
        error = size > 0 ? manager.message : "no data";
        return std::nullopt;
    }
    return out;
}

} // namespace g_codec
