/*
 * Gathers the FFmpeg entry points into one table of typed function pointers, so that a caller
 * reaches a function through a member of the table and not through a linked import. A single macro
 * list pairs each function with the library that holds it, and the struct expands that list to
 * declare its members. The FFmpeg headers are still needed to compile, since the pointer types
 * come from their declarations. A caller first asks get for the table, checks the answer for null,
 * and then calls through the members.
 */
#pragma once

// The FFmpeg functions the clip player calls, looked up when the first clip opens. FFmpeg's libraries bring well
// over a hundred others with them (codecs, network and TLS libraries); linked into the program they would be loaded
// and relocated at every start, though most starts play no clip at all.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// One entry per function: the library's short name, then the function's exact name. The list is
// handed another macro as X, so a function added here gains its pointer in the struct without a
// second edit. The name must be declared by one of the headers above, or the type lookup in the
// struct does not compile. The backslashes join the lines into one definition, so each line but
// the last must end in one.
#define DSHOW_FFMPEG_FUNCTIONS(X)                                                                                      \
    X(avutil, av_channel_layout_default)                                                                               \
    X(avutil, av_channel_layout_uninit)                                                                                \
    X(avutil, av_dict_free)                                                                                            \
    X(avutil, av_dict_set_int)                                                                                         \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_rescale)                                                                                              \
    X(avutil, av_rescale_q)                                                                                            \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_flush_buffers)                                                                                  \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avformat, av_find_best_stream)                                                                                   \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, av_seek_frame)                                                                                         \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_open_input)                                                                                   \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_init)                                                                                            \
    X(swscale, sws_freeContext)                                                                                        \
    X(swscale, sws_getCachedContext)                                                                                   \
    X(swscale, sws_scale)

// The pointers start out null, so a table is of use only once its members are filled in. Callers
// get it as a pointer to const and cannot change the members.
struct DShow_FFmpeg
{
// Declares a member with the function's own name and exact type: X(avutil, av_frame_free) becomes
// a pointer av_frame_free of type void (*)(AVFrame**), set to null. The leading :: picks the
// global function, not the member of the same name. decltype does not evaluate its operand, so
// naming the function here leaves the linker nothing to resolve. The library argument plays no
// part in this expansion.
#define DSHOW_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    DSHOW_FFMPEG_FUNCTIONS(DSHOW_FFMPEG_POINTER)
#undef DSHOW_FFMPEG_POINTER

    // Loads the libraries on the first call; null (and a verbose line saying what is missing) when one of them
    // or one of the functions cannot be found, every call alike. Main thread only.
    static const DShow_FFmpeg* get();
};
