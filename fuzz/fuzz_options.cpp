// Fuzzes the options file's reader with arbitrary text: nothing may read or
// write out of bounds, every binding that comes out is usable (no key given
// to two buttons, none without a key), and what is written reads back to the
// same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "save/save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameSettings settings;
  std::string complaints;
  ParseOptionsText(reinterpret_cast<const char*>(data), size, &settings, &complaints);
  const InputBindings& b = settings.bindings;
  for (int n = 0; n < BindingCount; ++n) {
    if (b.key[n][0] == 0) abort();
    for (int k : b.key[n])
      for (int m = 0; k && m < BindingCount; ++m)
        for (int other : b.key[m])
          if (m != n && other == k) abort();
  }
  const std::string text = FormatOptionsText(settings);
  GameSettings back;
  std::string again;
  ParseOptionsText(text.data(), text.size(), &back, &again);
  if (!again.empty() || FormatOptionsText(back) != text) abort();
  return 0;
}
