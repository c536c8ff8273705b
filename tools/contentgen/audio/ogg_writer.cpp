/*
 * Turns a rendered stereo buffer into a complete Ogg Vorbis file in memory with libvorbis and
 * libogg. The encoder is set up for VBR at the caller's quality, the tag goes into the comment
 * header, and the three header packets are flushed onto pages first. Audio is then fed in chunks
 * of 4096 frames, every finished packet is paged out at once, an empty write marks the end, and a
 * last flush emits the final partial page before all library state is cleared.
 */
#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

namespace audio {
namespace {

// An Ogg page is its header bytes followed by its body bytes.
void AppendPage(const ogg_page& page, std::string& bytes) {
    bytes.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    bytes.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

bool EncodeOggVorbis(const Stereo& sound, float quality, uint32_t serial, const std::string& tag, std::string& bytes,
                     std::string& error) {
    bytes.clear();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, SampleRate, quality) != 0) {
        vorbis_info_clear(&info);
        error = "the Vorbis encoder refused 44100 Hz stereo at this quality";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    // Splits at the first '='; a tag without one adds no comment, and the stamp check then never
    // matches.
    const size_t eq = tag.find('=');
    if (eq != std::string::npos)
        vorbis_comment_add_tag(&comment, tag.substr(0, eq).c_str(), tag.substr(eq + 1).c_str());

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial & 0x7fffffffu));

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // The headers get pages of their own so audio starts on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, bytes);

    // Drains every block the encoder has ready into pages.
    auto drain = [&]() {
        // Each ready block is analysed and passed through bitrate management before its packets
        // can be taken out.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(page, bytes);
            }
        }
    };
    const size_t frames = sound.Frames();
    const size_t chunk = 4096;
    for (size_t done = 0; done < frames; done += chunk) {
        const size_t n = std::min(chunk, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            // samples holds interleaved frames, left then right, which libvorbis wants as two
            // separate channel arrays.
            buffer[0][i] = sound.samples[(done + i) * 2];
            buffer[1][i] = sound.samples[(done + i) * 2 + 1];
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);  // end of stream
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, bytes);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

}  // namespace audio
