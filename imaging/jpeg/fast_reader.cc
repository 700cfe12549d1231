// The entropy decoder's fast path for plain scan data (no 0xFF byte near
// the reader): the bits are read straight from the stream while the exact
// reader's refill schedule is kept as arithmetic, so that every block comes
// out as the exact reader (huffman.cc) would decode it, bit for bit.
#include "imaging/jpeg/fast_reader.h"

#include <cstring>

namespace llc {
namespace {

// How it works.
//
// What the reader does is fixed bit for bit: a refill at count c (below 25)
// takes (32 - c) / 8 bytes, and when the refills happen decides where a
// marker is met and what the accumulator holds for the resume test. In plain
// data (no 0xFF byte among the bytes involved) a refill is only arithmetic on
// the count, so the fast path keeps that schedule exactly, without branches,
// while it reads the bits themselves straight from the stream at the bit
// position the schedule stands at (8 x position - count): the bits at each
// point of the scan are the same either way, so every symbol and value is
// too. At the end the exact state is rebuilt (the position follows from the
// bit position and the count; the accumulator holds the last four bytes the
// schedule took). The fast path stops before its loads would reach the next
// 0xFF byte, and the exact reader takes over for stuffed bytes and markers.
inline uint64_t LoadBe64(const uint8_t* p) {
  return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
         uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | uint64_t{p[7]};
}

// How far ahead the search for the next 0xFF byte looks at a time.
constexpr std::size_t kPlainWindow = 256;
// The search runs again when fewer bytes than this are known to be plain.
constexpr std::size_t kPlainMargin = 32;

// kRefillCount[need][count], for need 0 to 16 and count 0 to 32: the count
// after the exact reader's refill for `need` bits. Below `need` it takes
// (32 - count) / 8 bytes, which leaves 32 - (-count mod 8) bits.
struct RefillTable {
  uint8_t counts[17][64];
};
constexpr RefillTable MakeRefillTable() {
  RefillTable t{};
  for (int need = 0; need <= 16; ++need) {
    for (int count = 0; count <= 32; ++count) {
      t.counts[need][count] = static_cast<uint8_t>(count < need ? 32 - (-count & 7) : count);
    }
  }
  return t;
}
constexpr RefillTable kRefill = MakeRefillTable();
constexpr const uint8_t (&kRefillCount)[17][64] = kRefill.counts;

// The count after a coefficient from the combined table, by the entry's low
// byte (code length << 4 | code and value bits) and the count before: the
// refill for 8 bits, the code, the refill for the value's bits, the value.
struct FastCountTable {
  uint8_t counts[256][64];
};
constexpr FastCountTable MakeFastCountTable() {
  FastCountTable t{};
  for (int code = 1; code <= 8; ++code) {
    for (int used = code; used <= 10; ++used) {
      for (int count = 0; count <= 32; ++count) {
        int c = kRefill.counts[8][count] - code;
        c = kRefill.counts[used - code][c] - (used - code);
        t.counts[code << 4 | used][count] = static_cast<uint8_t>(c);
      }
    }
  }
  return t;
}
constexpr FastCountTable kFastCount = MakeFastCountTable();

struct FastBits {
  const uint8_t* stream;
  uint64_t bitPos;     // bits of the stream before the next unconsumed bit
  std::size_t limit;   // loads take eight bytes from bitPos / 8, which must not pass limit
  int32_t count;       // the exact reader's bit count
  uint32_t buffer0;    // the exact reader's accumulator and position at the start
  std::size_t pos0;

  explicit FastBits(const JpegDecCtx& ctx)
      : stream(ctx.stream),
        bitPos(uint64_t{ctx.scanPos} * 8 - static_cast<uint32_t>(ctx.bitCount)),
        limit(ctx.plainEnd - 8),
        count(ctx.bitCount),
        buffer0(ctx.bitBuffer),
        pos0(ctx.scanPos) {}

  bool CanLoad() const { return (bitPos >> 3) <= limit; }
  // The next 57 to 64 bits of the scan, first at the top: enough for a
  // coefficient (at most 17 + 15 bits).
  uint64_t Window() const {
    return LoadBe64(stream + static_cast<std::size_t>(bitPos >> 3)) << (bitPos & 7);
  }
  // The exact reader's refill when fewer than `need` bits are buffered, by
  // table: whether one is due is not predictable, and a branch on it costs
  // more than the lookup.
  void Schedule(int32_t need) { count = kRefillCount[need][count]; }
  // One symbol from the window: the 8-bit lookahead, or the bit-by-bit
  // search from length 9, with the exact reader's refills at the same points
  // (below 8 bits before the lookahead, below 9 before the search, below 1
  // before each further bit).
  int Symbol(const JpegDerivedTable& table, uint64_t window, int32_t* length) {
    Schedule(8);
    uint32_t look = static_cast<uint32_t>(window >> 56);
    int32_t n = table.lookNbits[look];
    if (n > 0) {
      count -= n;
      bitPos += static_cast<uint32_t>(n);
      *length = n;
      return table.lookSym[look];
    }
    Schedule(9);
    count -= 9;
    int32_t l = 9;
    while (static_cast<int32_t>(window >> (64 - l)) > table.maxcode[l]) {
      Schedule(1);
      count -= 1;
      ++l;
    }
    int32_t code = static_cast<int32_t>(window >> (64 - l));
    bitPos += static_cast<uint32_t>(l);
    *length = l;
    if (l > 16) return 0;  // as JpegHuffDecodeSlow
    return table.huffTable->values[(table.valptr[l] + code - table.mincode[l]) & 0xFF];
  }
  // s extra bits (1 to 15) from the top of `window`, extended without a branch.
  int32_t Extra(uint64_t window, int s) {
    Schedule(s);
    int32_t v = static_cast<int32_t>(window >> (64 - s));
    count -= s;
    bitPos += static_cast<uint32_t>(s);
    return v + (kJpegExtendOffset[s] & -static_cast<int32_t>(v < kJpegExtendTest[s]));
  }
  // The exact reader's state back into the context.
  void Store(JpegDecCtx& ctx) const {
    const std::size_t pos = static_cast<std::size_t>((bitPos + static_cast<uint32_t>(count)) >> 3);
    uint32_t buffer = buffer0;
    if (pos - pos0 >= 4) {
      const uint8_t* p = stream + pos - 4;
      buffer = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    } else {
      for (std::size_t i = pos0; i < pos; ++i) buffer = (buffer << 8) | stream[i];
    }
    ctx.bitBuffer = buffer;
    ctx.bitCount = count;
    ctx.scanPos = pos;
  }
};

// The coefficients of one block from plain data, as far as it goes: returns
// the position k reached (0: not even the DC coefficient), 64 when the block
// is complete.
inline int DecodeCoefficients(FastBits& b, const JpegDerivedTable& dc, const JpegDerivedTable& ac, int32_t* block,
                              int32_t* dcPred) {
  if (!b.CanLoad()) return 0;
  uint64_t w = b.Window();
  int32_t length;
  int s = b.Symbol(dc, w, &length);
  int32_t diff = (s > 0 && s <= 15) ? b.Extra(w << length, s) : 0;
  int32_t pred = static_cast<int32_t>(static_cast<uint32_t>(*dcPred) + static_cast<uint32_t>(diff));
  *dcPred = pred;
  block[0] = pred;
  // `next` holds the bits from the bit position on (at least 47 of them)
  // when the last coefficient came from the combined table: it is the last
  // window moved by what that coefficient took, which is ready before the
  // window at the new position could be loaded.
  uint64_t next = b.CanLoad() ? b.Window() : 0;
  for (int k = 1; k < 64; ++k) {
    if (!b.CanLoad()) return k;
    w = b.Window();
    // The combined table (a code of at most 8 bits and its value within
    // 10 bits) at any count: the exact reader's refills for the code and for
    // the value come from kFastCount in one lookup.
    const int32_t fast = ac.fastAc[next >> 54];
    if (fast != 0) {
      const int32_t count0 = b.count;
      const int32_t used = fast & 0xF;
      b.count = kFastCount.counts[fast & 0xFF][count0];
      b.bitPos += static_cast<uint32_t>(used);
      next = w << used;
      k += (fast >> 8) & 0xFF;
      if (k > 63) {
        // End of block, or a run past the end. In the latter the symbol
        // path takes no value bits; only the exact reader's combined table,
        // taken with 10 bits buffered, has consumed them.
        const int32_t code = (fast >> 4) & 0xF;
        if (count0 < 10 && used > code) {
          b.count = kRefillCount[8][count0] - code;
          b.bitPos -= static_cast<uint32_t>(used - code);
        }
        break;
      }
      block[kJpegZigzag[k]] = fast >> 16;  // 0 for a run of sixteen zeros
      continue;
    }
    int symbol = b.Symbol(ac, w, &length);
    int r = symbol >> 4;
    s = symbol & 15;
    if (s != 0) {
      k += r;
      if (k > 63) break;  // a run past the end of the block ends it
      block[kJpegZigzag[k]] = b.Extra(w << length, s);
    } else {
      if (r != 15) break;
      k += 15;
    }
    next = b.CanLoad() ? b.Window() : 0;
  }
  return 64;
}

// Finds how far the bytes from the reader's position are known to hold no
// 0xFF: up to the next one, or a window ahead. It never looks past a 0xFF,
// so never past EOI.
void FindPlainEnd(JpegDecCtx& ctx) {
  std::size_t n = ctx.length - ctx.scanPos;
  if (n > kPlainWindow) n = kPlainWindow;
  const uint8_t* from = ctx.stream + ctx.scanPos;
  const void* ff = std::memchr(from, 0xFF, n);
  ctx.plainEnd = ctx.scanPos + (ff != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(ff) - from) : n);
}

// The fast path reads the bits still in the accumulator from the stream as
// well: that holds when they equal the bits at the end of the last four bytes
// read, which fails for a while after a stuffed byte (two bytes in the
// stream, one in the accumulator).
bool BufferedBitsAreInPlace(const JpegDecCtx& ctx) {
  if (ctx.scanPos < 4) return false;
  const uint8_t* p = ctx.stream + ctx.scanPos - 4;
  uint32_t last = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  uint32_t mask = static_cast<uint32_t>((uint64_t{1} << ctx.bitCount) - 1);
  return ((last ^ ctx.bitBuffer) & mask) == 0;
}

}  // namespace

int JpegDecodeBlockFast(JpegDecCtx& ctx, int32_t* block, uint32_t component) {
  if (ctx.plainEnd < ctx.scanPos + kPlainMargin) FindPlainEnd(ctx);
  if (ctx.plainEnd < ctx.scanPos + 8 || !BufferedBitsAreInPlace(ctx)) return 0;
  // The state is a local object so that it stays in registers.
  const uint32_t t = component == 0 ? 0 : 1;
  FastBits b(ctx);
  int k = DecodeCoefficients(b, ctx.dcDerived[t], ctx.acDerived[t], block, &ctx.dcPred[component]);
  b.Store(ctx);
  return k;
}

}  // namespace llc
