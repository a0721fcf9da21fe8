// zlib streams of test data, made with zlib itself.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

inline std::string Deflated(const std::string& data, int level = 9, const std::string* dictionary = nullptr) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (dictionary)
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary->data()), static_cast<uInt>(dictionary->size()));
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What an inflater told the inflated size may be given: a whole stream of data, with and
// without bytes after its trailer, and everything that is not one of exactly that size.
struct TKnownSizeCase {
  const char* name;
  std::string input;
  size_t size;
  bool whole;  // a whole zlib stream of exactly size bytes
};

inline std::vector<TKnownSizeCase> KnownSizeCases(const std::string& data) {
  const std::string packed = Deflated(data);
  std::string corrupt = packed;
  corrupt[packed.size() / 2] ^= 0x55;
  const std::string dictionary = "a preset dictionary";
  return {
      {"whole", packed, data.size(), true},
      {"bytes after the trailer", packed + "trailing", data.size(), true},
      {"size one smaller", packed, data.size() - 1, false},
      {"size one larger", packed, data.size() + 1, false},
      {"cut in half", packed.substr(0, packed.size() / 2), data.size(), false},
      {"trailer cut", packed.substr(0, packed.size() - 3), data.size(), false},
      {"corrupt", corrupt, data.size(), false},
      {"asks for a dictionary", Deflated(data, 9, &dictionary), data.size(), false},
      {"not zlib", data, data.size(), false},
      {"empty", "", data.size(), false},
  };
}
