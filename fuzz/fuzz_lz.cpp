// Fuzzes the archive LZ decoder with arbitrary streams, and checks that the
// encoder's output of the same bytes decodes back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/file/archive_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ar = media::archive;
  std::vector<uint8_t> out;
  ar::LzDecode(data, size, &out);

  std::vector<uint8_t> packed = ar::LzEncode(data, size);
  std::vector<uint8_t> back;
  if (!ar::LzDecode(packed.data(), packed.size(), &back) || back != std::vector<uint8_t>(data, data + size)) abort();
  return 0;
}
