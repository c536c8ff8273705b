// The archive LZ coder.
//
// Stream: a 9-byte head (decoded size, total size with the head, escape
// byte), then bytes that are literals unless they are the escape byte. After
// an escape, a code byte equal to the escape is the escape byte itself;
// otherwise the code (less 1 when above the escape) holds the match length
// less 4 in its top five bits, bit 2 = one more byte of length (times 32)
// follows, and the low two bits give 1, 2 or 3 bytes of distance less 1.
//
// The encoder picks the least frequent byte as the escape and parses with a
// forward cost search over hash-chain matches: every position keeps the
// cheapest way to reach it, which matters because a match costs 3 to 6 bytes
// depending on its distance and length and there is no entropy coder. The
// search is bounded so that poorly compressible input (sampled sound, noise)
// does not make packing crawl: chains are cut at a fixed depth, a long match is
// taken at once, and long literal stretches are searched shallower and sparser.
#include <algorithm>
#include <cstring>

#include "media/file/archive_format.h"

namespace media::archive {

namespace {

constexpr size_t MinMatch = 4;
constexpr size_t MaxMatch = 4 + 31 + 255 * 32;  // 8195
constexpr uint32_t MaxDistance = 1u << 24;
// Most output bytes a stream byte can stand for: an extended match is 4
// stream bytes for up to 8195 output bytes.
constexpr uint64_t MaxExpansion = MaxMatch / 4 + 1;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

}  // namespace

bool LzReadHead(const uint8_t* src, size_t size, LzHead* head) {
  if (size < LzHeadSize) return false;
  head->decodedSize = Load32(src);
  head->totalSize = Load32(src + 4);
  head->escape = src[8];
  if (head->totalSize < LzHeadSize || head->totalSize > size) return false;
  if (head->decodedSize > MaxDecodedSize) return false;
  if (head->decodedSize > (static_cast<uint64_t>(head->totalSize) - LzHeadSize) * MaxExpansion) return false;
  return true;
}

bool LzDecode(const uint8_t* src, size_t size, uint8_t* out, size_t outSize) {
  LzHead head;
  if (!LzReadHead(src, size, &head) || head.decodedSize != outSize) return false;
  const uint8_t* ip = src + LzHeadSize;
  const uint8_t* const iend = src + head.totalSize;
  uint8_t* op = out;
  uint8_t* const oend = out + outSize;
  const uint8_t esc = head.escape;
  while (ip < iend) {
    // A run of literals up to the next escape, copied in one go.
    const uint8_t* mark = static_cast<const uint8_t*>(memchr(ip, esc, static_cast<size_t>(iend - ip)));
    size_t run = static_cast<size_t>((mark ? mark : iend) - ip);
    if (run > static_cast<size_t>(oend - op)) return false;
    if (run) memcpy(op, ip, run);
    op += run;
    ip += run;
    if (!mark) break;
    if (++ip >= iend) return false;
    unsigned code = *ip++;
    if (code == esc) {
      if (op >= oend) return false;
      *op++ = esc;
      continue;
    }
    if (code > esc) --code;
    size_t length = (code >> 3) + MinMatch;
    if (code & 4) {
      if (ip >= iend) return false;
      length += static_cast<size_t>(*ip++) << 5;
    }
    unsigned distBytes = (code & 3) + 1;
    if (distBytes == 4 || static_cast<size_t>(iend - ip) < distBytes) return false;
    size_t distance = ip[0];
    if (distBytes >= 2) distance |= static_cast<size_t>(ip[1]) << 8;
    if (distBytes == 3) distance |= static_cast<size_t>(ip[2]) << 16;
    ip += distBytes;
    distance += 1;
    if (distance > static_cast<size_t>(op - out) || length > static_cast<size_t>(oend - op)) return false;
    const uint8_t* from = op - distance;
    if (distance >= 8 && static_cast<size_t>(oend - op) >= length + 8) {
      // Eight bytes at a time: each chunk reads bytes already written, and
      // the overshoot (under 8 bytes) lies inside the buffer and is
      // overwritten by what follows.
      uint8_t* stop = op + length;
      do {
        memcpy(op, from, 8);
        op += 8;
        from += 8;
      } while (op < stop);
      op = stop;
    } else if (distance == 1) {
      memset(op, *from, length);
      op += length;
    } else {
      for (size_t i = 0; i < length; ++i) op[i] = from[i];
      op += length;
    }
  }
  return op == oend;
}

bool LzDecode(const uint8_t* src, size_t size, std::vector<uint8_t>* out) {
  LzHead head;
  if (!LzReadHead(src, size, &head)) return false;
  out->resize(head.decodedSize);
  return LzDecode(src, size, out->data(), out->size());
}

namespace {

struct Candidate {
  uint32_t length;
  uint32_t distance;
};

inline unsigned DistanceBytes(uint32_t distance) { return distance <= 0x100 ? 1 : distance <= 0x10000 ? 2 : 3; }
inline uint32_t MatchCost(uint32_t length, uint32_t distance) {
  return 2 + DistanceBytes(distance) + (length - MinMatch >= 32 ? 1 : 0);
}

class Encoder {
 public:
  Encoder(const uint8_t* src, size_t size) : src_(src), size_(size) {}

  std::vector<uint8_t> Run() {
    size_t counts[256] = {};
    for (size_t i = 0; i < size_; ++i) ++counts[src_[i]];
    esc_ = static_cast<uint8_t>(std::min_element(counts, counts + 256) - counts);

    out_.reserve(size_ / 2 + 64);
    out_.resize(LzHeadSize);
    if (size_ >= MinMatch) {
      size_t window = 1;
      while (window < size_ && window < MaxDistance) window <<= 1;
      windowMask_ = window - 1;
      prev_.assign(window, 0);
      // A small input gets a small head table: clearing it costs more than
      // matching on it otherwise. A large one gets a large table, or its
      // chains fill with hash collisions, each step a cache miss.
      while (hashBits_ < MaxHashBits && (size_t(1) << hashBits_) < size_ / 2) ++hashBits_;
      head_.assign(size_t(1) << hashBits_, NoPos);
      Parse();
    } else {
      for (size_t i = 0; i < size_; ++i) EmitLiteral(src_[i]);
    }
    uint32_t decoded = static_cast<uint32_t>(size_), total = static_cast<uint32_t>(out_.size());
    memcpy(out_.data(), &decoded, 4);
    memcpy(out_.data() + 4, &total, 4);
    out_[8] = esc_;
    return std::move(out_);
  }

 private:
  static constexpr int MaxHashBits = 22;
  static constexpr uint32_t NoPos = 0xFFFFFFFF;
  static constexpr size_t Segment = size_t(1) << 16;  // positions per cost search
  static constexpr uint32_t NiceLength = 256;         // a match this long is taken at once
  static constexpr int ChainDepth = 128;
  // Literal stretches: after this many searched positions in a row without a
  // match that saves bytes, the search gets shallower and starts stepping over
  // positions (one more per StepGrowth further misses, up to MaxStep; up to
  // MaxBlindStep once BlindRun positions in a row had no 4-byte match at all,
  // as in noise). Found matches reset both. Stepped-over positions are still
  // entered in the chains, so a later repeat of a noisy stretch is found
  // whatever positions were searched in it.
  static constexpr size_t LiteralRun = 64;
  static constexpr size_t StepGrowth = 64;
  static constexpr size_t MaxStep = 2;
  static constexpr size_t BlindRun = 256;
  static constexpr size_t MaxBlindStep = 8;
  static constexpr int LiteralChainDepth = 2;
  // Positions ahead whose head slot is fetched early; the head table of a
  // large input is far bigger than the caches.
  static constexpr size_t PrefetchAhead = 16;

  uint32_t Hash(uint32_t v) const { return (v * 2654435761u) >> (32 - hashBits_); }

  void Insert(size_t pos) {
    if (pos + MinMatch > size_) return;
    uint32_t h = Hash(Load32(src_ + pos));
    prev_[pos & windowMask_] = head_[h];
    head_[h] = static_cast<uint32_t>(pos);
  }

  size_t MatchLength(size_t a, size_t b, size_t limit) const {
    size_t n = 0;
    while (n + 8 <= limit) {
      uint64_t x = Load64(src_ + a + n) ^ Load64(src_ + b + n);
      if (x) return n + (static_cast<size_t>(__builtin_ctzll(x)) >> 3);
      n += 8;
    }
    while (n < limit && src_[a + n] == src_[b + n]) ++n;
    return n;
  }

  // Inserts `pos` and collects, for each distance size, the longest match
  // that is longer than every match with a cheaper distance. Returns how many.
  int FindMatches(size_t pos, size_t limit, int chainDepth, Candidate* found) {
    int n = 0;
    if (pos + MinMatch > size_) return 0;
    uint32_t h = Hash(Load32(src_ + pos));
    uint32_t cand = head_[h];
    prev_[pos & windowMask_] = cand;
    head_[h] = static_cast<uint32_t>(pos);
    if (limit < MinMatch) return 0;
    size_t best = MinMatch - 1;
    for (int depth = 0; depth < chainDepth && cand != NoPos; ++depth) {
      if (cand >= pos) break;
      size_t distance = pos - cand;
      if (distance > MaxDistance || distance > windowMask_) break;
      if (src_[cand + best] == src_[pos + best] && Load32(src_ + cand) == Load32(src_ + pos)) {
        size_t len = MatchLength(cand, pos, limit);
        if (len > best) {
          best = len;
          Candidate c{static_cast<uint32_t>(len), static_cast<uint32_t>(distance)};
          if (n > 0 && DistanceBytes(found[n - 1].distance) == DistanceBytes(c.distance))
            found[n - 1] = c;
          else
            found[n++] = c;
          if (len >= limit || len >= NiceLength) break;
        }
      }
      uint32_t next = prev_[cand & windowMask_];
      if (next >= cand) break;
      cand = next;
    }
    return n;
  }

  void EmitLiteral(uint8_t b) {
    out_.push_back(b);
    if (b == esc_) out_.push_back(esc_);
  }

  void EmitMatch(uint32_t length, uint32_t distance) {
    unsigned distBytes = DistanceBytes(distance);
    uint32_t v = length - MinMatch;
    unsigned code;
    bool extended = v >= 32;
    if (extended)
      code = ((v & 31) << 3) | 4 | (distBytes - 1);
    else
      code = (v << 3) | (distBytes - 1);
    if (code >= esc_) ++code;
    out_.push_back(esc_);
    out_.push_back(static_cast<uint8_t>(code));
    if (extended) out_.push_back(static_cast<uint8_t>(v >> 5));
    uint32_t d = distance - 1;
    for (unsigned i = 0; i < distBytes; ++i) out_.push_back(static_cast<uint8_t>(d >> (8 * i)));
  }

  // Emits the cheapest path from `start` to `start + end` found by the cost search.
  void EmitPath(size_t start, size_t end) {
    path_.clear();
    for (size_t r = end; r > 0; r -= length_[r]) path_.push_back(static_cast<uint32_t>(r));
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
      size_t r = *it;
      uint32_t len = length_[r];
      if (len == 1)
        EmitLiteral(src_[start + r - 1]);
      else
        EmitMatch(len, distance_[r]);
    }
  }

  void Parse() {
    size_t longest = std::min(Segment, size_) + 1;
    cost_.resize(longest);
    length_.resize(longest);
    distance_.resize(longest);
    size_t start = 0;
    while (start < size_) {
      size_t segment = std::min(Segment, size_ - start);
      std::fill(cost_.begin(), cost_.begin() + static_cast<long>(segment) + 1, UINT32_MAX);
      cost_[0] = 0;
      size_t next = start + segment;
      size_t r = 0, searchAt = 0;
      for (; r < segment; ++r) {
        size_t pos = start + r;
        uint32_t here = cost_[r];
        uint32_t lit = here + (src_[pos] == esc_ ? 2 : 1);
        if (lit < cost_[r + 1]) {
          cost_[r + 1] = lit;
          length_[r + 1] = 1;
        }
        if (pos + PrefetchAhead + MinMatch <= size_)
          __builtin_prefetch(&head_[Hash(Load32(src_ + pos + PrefetchAhead))]);
        if (r < searchAt) {
          Insert(pos);
          continue;
        }
        Candidate found[3];
        size_t limit = std::min(MaxMatch, segment - r);
        bool literalStretch = misses_ >= LiteralRun;
        int n = FindMatches(pos, limit, literalStretch ? LiteralChainDepth : ChainDepth, found);
        bool gain = false;
        for (int k = 0; k < n; ++k) gain |= found[k].length > MatchCost(found[k].length, found[k].distance);
        blind_ = n ? 0 : blind_ + 1;
        if (gain) {
          misses_ = 0;
        } else if (++misses_ >= LiteralRun) {
          size_t step = 1 + (misses_ - LiteralRun) / StepGrowth;
          searchAt = r + std::min(step, blind_ >= BlindRun ? MaxBlindStep : MaxStep);
        }
        if (n == 0) continue;
        if (found[n - 1].length >= NiceLength) {
          // Long match: settle the path up to here, take it, skip past it.
          const Candidate& c = found[n - 1];
          EmitPath(start, r);
          EmitMatch(c.length, c.distance);
          for (size_t k = 1; k < c.length; ++k) Insert(pos + k);
          next = pos + c.length;
          break;
        }
        uint32_t shorter = MinMatch - 1;
        for (int k = 0; k < n; ++k) {
          const Candidate& c = found[k];
          for (uint32_t len = shorter + 1; len <= c.length; ++len) {
            uint32_t total = here + MatchCost(len, c.distance);
            if (total < cost_[r + len]) {
              cost_[r + len] = total;
              length_[r + len] = len;
              distance_[r + len] = c.distance;
            }
          }
          shorter = c.length;
        }
      }
      if (r == segment) EmitPath(start, segment);
      start = next;
    }
  }

  const uint8_t* src_;
  size_t size_;
  uint8_t esc_ = 0;
  size_t windowMask_ = 0;
  int hashBits_ = 10;
  size_t misses_ = 0;  // searched positions in a row without a saving match
  size_t blind_ = 0;   // searched positions in a row without any match
  std::vector<uint32_t> prev_, head_;
  std::vector<uint32_t> cost_, length_, distance_, path_;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> LzEncode(const uint8_t* src, size_t size) { return Encoder(src, size).Run(); }

}  // namespace media::archive
