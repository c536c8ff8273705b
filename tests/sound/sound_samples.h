// Test sounds whose samples can be recognised in the mixed output: PCM WAVE
// files built in memory, and Ogg Vorbis encoded on the spot.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

// Writes the low 16 bits of x little-endian, low byte first; any higher bits are dropped.
inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Builds a little-endian 32-bit value from two 16-bit halves, low half first.
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Copies exactly four characters, so the tag needs no terminator.
inline void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// A RIFF/WAVE file: a "fmt " chunk with the given fields (and `extra` after
// the 16 standard bytes), then a "data" chunk holding `data`.
inline std::vector<uint8_t> Wave(uint16_t tag, int channels, int rate, int bits, int blockAlign,
                                 const std::vector<uint8_t>& data, const std::vector<uint8_t>& extra = {}) {
  std::vector<uint8_t> v;
  v.reserve(64 + extra.size() + data.size());
  PutTag(v, "RIFF");
  // This placeholder is patched once the whole file length is known.
  Put32(v, 0);
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  // The chunk size counts the extra bytes but not the pad byte that may follow them.
  Put32(v, static_cast<uint32_t>(16 + extra.size()));
  Put16(v, tag);
  Put16(v, static_cast<uint32_t>(channels));
  Put32(v, static_cast<uint32_t>(rate));
  // The byte rate is rate times block align, e.g. 44100 × 4 = 176400 for 16-bit stereo.
  Put32(v, static_cast<uint32_t>(rate * blockAlign));
  Put16(v, static_cast<uint32_t>(blockAlign));
  Put16(v, static_cast<uint32_t>(bits));
  v.insert(v.end(), extra.begin(), extra.end());
  // RIFF chunks start on even offsets, so an odd-sized body gets one pad byte that its size field
  // does not count.
  if (extra.size() & 1) v.push_back(0);
  PutTag(v, "data");
  Put32(v, static_cast<uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  if (data.size() & 1) v.push_back(0);
  // The RIFF size leaves out the 8 bytes of the "RIFF" tag and this field, but includes every pad
  // byte.
  uint32_t riffSize = static_cast<uint32_t>(v.size() - 8);
  memcpy(&v[4], &riffSize, 4);  // the tests run on little-endian machines
  return v;
}

// 16-bit PCM WAVE of interleaved samples.
inline std::vector<uint8_t> PcmWave(const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> data;
  // Casting to uint16_t stores negative samples as their two's-complement bit patterns.
  for (int16_t s : samples) Put16(data, static_cast<uint16_t>(s));
  // Format tag 1 is integer PCM, and each frame takes 2 bytes per channel.
  return Wave(1, channels, rate, 16, channels * 2, data);
}

// Stereo 44100 Hz: left = frame index + 1 (wrapping after `period`), right = -left.
inline std::vector<int16_t> Counter(int frames, int period = 30000) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // Values start at 1, so no counter sample is zero. With the default period the left channel
    // runs 1..30000 and then restarts at 1, which stays within int16.
    s[i * 2] = static_cast<int16_t>(i % period + 1);
    s[i * 2 + 1] = static_cast<int16_t>(-(i % period + 1));
  }
  return s;
}

// Stereo 44100 Hz, every sample `value`.
inline std::vector<int16_t> Constant(int frames, int16_t value) {
  return std::vector<int16_t>(static_cast<size_t>(frames) * 2, value);
}

// Every channel of a frame gets the same value, with the phase taken from the frame index over the
// rate.
inline std::vector<int16_t> Sine(int frames, int channels, int rate, double hz, double amplitude) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return s;
}

// Ogg Vorbis of interleaved 16-bit samples (quality 0.4).
inline std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // If encoder setup fails, the caller gets an empty vector.
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet header, comments, codebooks;
  // The three header packets go in first and are flushed onto their own pages before any audio
  // page is written.
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  auto put = [&](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&os, &page)) put(page);
  size_t frames = samples.size() / channels, pos = 0;
  bool eos = false, ended = false;
  while (!eos) {
    if (!ended) {
      // Input is fed at most 1024 frames per pass; once pos reaches frames, n is 0.
      size_t n = std::min<size_t>(1024, frames - pos);
      if (n == 0) {
        // Writing zero frames tells the encoder the input has ended, so it can finish and mark its
        // last page as end of stream.
        vorbis_analysis_wrote(&vd, 0);
        ended = true;
      } else {
        float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
          for (int c = 0; c < channels; ++c) buf[c][i] = samples[(pos + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        pos += n;
      }
    }
    // Drains every block that is ready through analysis and the bitrate manager into packets, then
    // into pages appended to out.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          put(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // After the end of input, flushing forces out a partial page; if no end-of-stream page has
    // appeared even then, the break ends the loop.
    if (ended && !eos) {
      while (ogg_stream_flush(&os, &page)) {
        put(page);
        if (ogg_page_eos(&page)) eos = true;
      }
      if (!eos) break;
    }
  }
  // Encoder state is released in the reverse order of its setup.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace soundtest
