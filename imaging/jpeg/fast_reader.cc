// The entropy decoders' fast path: symbols and values are read from a copy
// of the scan data with its stuffed bytes taken out (the window), through
// the AC tables' 12-bit lookahead (fastAcWide), while the refill schedule of
// the reader it stands in for is kept as arithmetic, so that every block
// comes out as that reader would decode it, bit for bit, and leaves it the
// same state: the specified entries' exact reader (huffman.cc) and the
// general decoder's sequential blocks (scan_huffman.cc). Markers are left
// to those readers.
#include "imaging/jpeg/fast_reader.h"

#include <cstring>

#include "imaging/jpeg/frame.h"

namespace llc {
namespace {

// How it works.
//
// What the reader does is fixed bit for bit: a refill at count c (below 25)
// takes (32 - c) / 8 bytes, and when the refills happen decides where a
// marker is met and what the accumulator holds for the resume test. In data
// without markers a refill is only arithmetic on the count, so the fast path
// keeps that schedule exactly, without branches, while it reads the bits
// themselves from a copy of the scan data with its stuffed bytes taken out
// (the window, in the context), at the bit position the schedule stands at:
// the bits at each point of the scan are the same either way, so every
// symbol and value is too. The window starts with the four bytes of the
// accumulator, so the bits still buffered are read from it as well. After
// each block the exact state goes back into the context (the position
// follows from the bit position and the count, and the stuffed bytes before
// it; the accumulator holds the last four data bytes the schedule took), and
// the next block goes on in the window while the context still holds that
// state. The fast path stops before its loads would reach a marker or the
// end of the window, and the exact reader takes over for markers.
inline uint64_t LoadBe64(const uint8_t* p) {
  return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
         uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | uint64_t{p[7]};
}

// The most data bytes one block can take: 64 codes and values of at most 32
// bits each (a code that matches nothing takes 17 bits, a value 15).
constexpr uint32_t kBlockBytes = 64 * 32 / 8;

// A block starts a new window when fewer data bytes than this are left in
// the one it has (and more may follow): few blocks take that many.
constexpr uint32_t kWindowMargin = 320;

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

// The count after a code of `code` bits read from count `count` on the
// symbol path: the refill for the 8-bit lookahead, and for a longer code the
// refill for 9 bits and one for each bit after the ninth.
constexpr int CountAfterCode(int code, int count) {
  int c = kRefill.counts[8][count];
  if (code <= 8) return c - code;
  c = kRefill.counts[9][c] - 9;
  for (int l = 9; l < code; ++l) c = kRefill.counts[1][c] - 1;
  return c;
}

// The count after a coefficient from the combined table, by the entry's low
// byte (code length << 4 | code and value bits) and the count before: the
// code as above, then the refill for the value's bits and the value; and
// after the code alone, by code length.
struct FastCountTable {
  uint8_t counts[256][64];
  uint8_t afterCode[kJpegFastAcBits + 1][64];
};
constexpr FastCountTable MakeFastCountTable() {
  FastCountTable t{};
  for (int code = 1; code <= kJpegFastAcBits; ++code) {
    for (int count = 0; count <= 32; ++count) {
      const int c = CountAfterCode(code, count);
      t.afterCode[code][count] = static_cast<uint8_t>(c);
      for (int used = code; used <= kJpegFastAcBits; ++used) {
        t.counts[code << 4 | used][count] = static_cast<uint8_t>(kRefill.counts[used - code][c] - (used - code));
      }
    }
  }
  return t;
}
constexpr FastCountTable kFastCount = MakeFastCountTable();

// The stream offset just after window byte `at` (at least the prefix), and
// with it the count of stuffed bytes before it.
std::size_t StreamOffset(JpegFastWindow& w, uint64_t at) {
  while (w.stuffedSeen < w.stuffedCount && w.stuffed[w.stuffedSeen] < at) ++w.stuffedSeen;
  return w.streamAt + static_cast<std::size_t>(at - w.prefix) + w.stuffedSeen;
}

struct FastBits {
  const uint8_t* stream;  // the window's data
  uint64_t bitPos;        // bits of the data before the next unconsumed bit
  std::size_t limit;      // loads take eight bytes from bitPos / 8, which must not pass limit
  int32_t count;          // the exact reader's bit count

  FastBits(const JpegFastWindow& w, int32_t bitCount)
      : stream(w.data), bitPos(w.bitPos), limit(w.valid - 8), count(bitCount) {}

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
  // The exact reader's state back into the context, and the window's note
  // of it.
  void Store(JpegDecCtx& ctx) const {
    JpegFastWindow& w = ctx.fast;
    const auto at = static_cast<uint32_t>((bitPos + static_cast<uint32_t>(count)) >> 3);  // 4 or more
    const uint8_t* p = stream + at - 4;
    ctx.bitBuffer = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    ctx.bitCount = count;
    ctx.scanPos = StreamOffset(w, at);
    w.bitPos = bitPos;
    w.storedPos = ctx.scanPos;
    w.storedBuffer = ctx.bitBuffer;
    w.storedCount = count;
  }
};

// The coefficients of one block from plain data, as far as it goes: returns
// the position k reached (0: not even the DC coefficient), 64 when the block
// is complete.
//
// With kChecked false the caller has made sure that the whole block lies
// before the limit (kBlockBytes), so no load needs its check.
template <bool kChecked>
inline int DecodeCoefficients(FastBits& b, const JpegDerivedTable& dc, const JpegDerivedTable& ac, int32_t* block,
                              int32_t* dcPred) {
  if (kChecked && !b.CanLoad()) return 0;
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
  uint64_t next = !kChecked || b.CanLoad() ? b.Window() : 0;
  for (int k = 1; k < 64; ++k) {
    if (kChecked && !b.CanLoad()) return k;
    w = b.Window();
    // The combined table (a code and its value within 12 bits) at any
    // count: the exact reader's refills for the code and for the value come
    // from kFastCount in one lookup.
    const int32_t fast = ac.fastAcWide[next >> (64 - kJpegFastAcBits)];
    if (fast != 0) {
      const int32_t count0 = b.count;
      const int32_t used = fast & 0xF;
      b.count = kFastCount.counts[fast & 0xFF][count0];
      b.bitPos += static_cast<uint32_t>(used);
      next = w << used;
      k += (fast >> 8) & 0xFF;
      if (k > 63) {
        // End of block, or a run past the end. In the latter the symbol
        // path takes no value bits; only the exact reader's combined table
        // (taken with 10 bits buffered, for a code of at most 8 bits and its
        // value within 10) has consumed them.
        const int32_t code = (fast >> 4) & 0xF;
        if (used > code && !(count0 >= 10 && used <= 10 && code <= 8)) {
          b.count = kFastCount.afterCode[code][count0];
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
    next = !kChecked || b.CanLoad() ? b.Window() : 0;
  }
  return 64;
}

// A new window: the accumulator's `prefix` bytes (the low ones of
// `accumulator`, first at the top), then the scan data from `at` with each
// stuffed 0xFF 0x00 as one 0xFF, up to the next marker (or fill byte, or
// the end of the bytes) or as far as the window holds. It reads no byte past
// a marker's code, so never past EOI. The caller sets the bit position and
// the stored state.
void FillWindow(JpegFastWindow& w, const uint8_t* stream, std::size_t length, std::size_t at, uint64_t accumulator,
                uint32_t prefix) {
  for (uint32_t i = 0; i < prefix; ++i) w.data[i] = static_cast<uint8_t>(accumulator >> (8 * (prefix - 1 - i)));
  uint32_t n = prefix;
  uint32_t stuffed = 0;
  w.streamAt = at;
  w.hardEnd = 0;
  while (n < prefix + kFastWindowBytes) {
    std::size_t room = prefix + kFastWindowBytes - n;
    if (length - at < room) room = length - at;
    const uint8_t* from = stream + at;
    const void* ff = std::memchr(from, 0xFF, room);
    const std::size_t run = ff != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(ff) - from) : room;
    std::memcpy(w.data + n, from, run);
    n += static_cast<uint32_t>(run);
    at += run;
    if (ff == nullptr) {
      if (at >= length) w.hardEnd = 1;
      break;
    }
    if (at + 1 >= length || stream[at + 1] != 0x00) {
      w.hardEnd = 1;
      break;
    }
    w.stuffed[stuffed++] = static_cast<uint16_t>(n);
    w.data[n++] = 0xFF;
    at += 2;
  }
  std::memset(w.data + n, 0, 8);
  w.streamEnd = at;
  w.valid = n;
  w.prefix = static_cast<uint8_t>(prefix);
  w.stuffedCount = stuffed;
  w.stuffedSeen = 0;
}

// The exact reader's window from its state.
void FillExactWindow(JpegDecCtx& ctx) {
  JpegFastWindow& w = ctx.fast;
  FillWindow(w, ctx.stream, ctx.length, ctx.scanPos, ctx.bitBuffer, 4);
  w.bitPos = 32 - static_cast<uint32_t>(ctx.bitCount);
  w.storedPos = ctx.scanPos;
  w.storedBuffer = ctx.bitBuffer;
  w.storedCount = ctx.bitCount;
}

// The general decoder's reader (scan_huffman.cc) keeps up to 64 bits at the
// top of its word and refills below a need: to 57 to 64 bits, whole bytes
// (stuffed ones as one), as far as plain data goes. In the window that is
// arithmetic on its count, as for the exact reader above.
//
// counts[need][count]: the count after the refill for `need` bits (0 to
// 16); fastAc[code << 4 | used][count]: the count after a coefficient from
// the combined table (a code and its value in `used` bits), with the
// refills the reader makes for it.
struct GeneralCounts {
  uint8_t counts[17][65];
  uint8_t fastAc[256][65];
};
constexpr int GeneralRefill(int need, int count) { return count < need ? 64 - ((64 - count) & 7) : count; }
constexpr GeneralCounts MakeGeneralCounts() {
  GeneralCounts t{};
  for (int count = 0; count <= 64; ++count) {
    for (int need = 0; need <= 16; ++need) t.counts[need][count] = static_cast<uint8_t>(GeneralRefill(need, count));
    // The reader refills below 10 bits and takes the entry from 10 bits on,
    // unless its code is longer than 8 bits or it takes more than 10 with
    // its value: those go by the symbol path, which refills below 16.
    for (int code = 1; code <= kJpegFastAcBits; ++code) {
      for (int used = code; used <= kJpegFastAcBits; ++used) {
        const int need = used > 10 || code > 8 ? 16 : 10;
        t.fastAc[code << 4 | used][count] = static_cast<uint8_t>(GeneralRefill(need, count) - used);
      }
    }
  }
  return t;
}
constexpr GeneralCounts kGeneralCounts = MakeGeneralCounts();

struct GeneralBits {
  const uint8_t* data;
  uint64_t bitPos;
  int32_t count;

  uint64_t Window() const { return LoadBe64(data + static_cast<std::size_t>(bitPos >> 3)) << (bitPos & 7); }
  void Refill(int32_t need) { count = kGeneralCounts.counts[need][count]; }
  void Take(int32_t n) {
    count -= n;
    bitPos += static_cast<uint32_t>(n);
  }
  // A symbol as the reader's own path reads it (a refill below 16 bits, the
  // 8-bit lookahead, then codes of 9 to 16 bits); false for a code that
  // matches nothing within 16 bits, which the reader's own path reports.
  bool Symbol(const JpegDerivedTable& t, uint64_t window, int* symbol, int* length) {
    Refill(16);
    const auto look = static_cast<uint32_t>(window >> 56);
    const int n = t.lookNbits[look];
    if (n > 0) {
      Take(n);
      *length = n;
      *symbol = t.lookSym[look];
      return true;
    }
    for (int l = 9; l <= 16; ++l) {
      const auto c = static_cast<int32_t>(window >> (64 - l));
      if (c <= t.maxcode[l]) {
        Take(l);
        *length = l;
        *symbol = t.huffTable->values[(t.valptr[l] + c - t.mincode[l]) & 0xFF];
        return true;
      }
    }
    return false;
  }
  // s (1 to 15) extra bits from the top of `window`, extended.
  int32_t Extended(uint64_t window, int s) {
    Refill(s);
    const auto v = static_cast<int32_t>(window >> (64 - s));
    Take(s);
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  }
};

// One block as scan_huffman.cc's Sequential decodes it into 32-bit
// coefficients, step for step (the same table choices, the same stores).
bool GeneralBlock(GeneralBits& b, const JpegDerivedTable& dc, const JpegDerivedTable& ac, int32_t* block,
                  int32_t* dcPred) {
  uint64_t w = b.Window();
  int s = 0;
  int length = 0;
  if (!b.Symbol(dc, w, &s, &length) || s > 15) return false;
  const int32_t diff = s != 0 ? b.Extended(w << length, s) : 0;
  const auto pred = static_cast<int32_t>(static_cast<uint32_t>(*dcPred) + static_cast<uint32_t>(diff));
  block[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(pred)));
  const int32_t* wide = ac.fastAcWide;
  // `next` holds the bits from the bit position on (at least 45 of them)
  // after a coefficient from the combined table, as in DecodeCoefficients:
  // the lookup need not wait for the load at the new position.
  uint64_t next = b.Window();
  for (int k = 1; k < 64; ++k) {
    w = b.Window();
    const int32_t fast = wide[next >> (64 - kJpegFastAcBits)];
    if (fast != 0) {
      // Where the reader takes such a coefficient by its symbol path
      // instead (kGeneralCounts), that gives the same one (a run of sixteen
      // zeros stores its 0 in a position still clear).
      const int32_t used = fast & 0xF;
      b.count = kGeneralCounts.fastAc[fast & 0xFF][b.count];
      b.bitPos += static_cast<uint32_t>(used);
      next = w << used;
      const int run = (fast >> 8) & 0xFF;
      if (run == 64) break;  // end of block
      k += run;
      block[kJpegNaturalOrder[k]] = fast >> 16;
      continue;
    }
    b.Refill(10);
    int symbol = 0;
    if (!b.Symbol(ac, w, &symbol, &length)) return false;
    const int r = symbol >> 4;
    s = symbol & 15;
    if (s != 0) {
      k += r;
      block[kJpegNaturalOrder[k]] = static_cast<int16_t>(b.Extended(w << length, s));
    } else {
      if (r != 15) break;
      k += 15;
    }
    next = b.Window();
  }
  *dcPred = pred;
  return true;
}

}  // namespace

uint32_t JpegDecodeSequentialBlocksFast(JpegFastWindow& w, const uint8_t* stream, std::size_t length,
                                        JpegGeneralBits& bits, const JpegSequentialBlocks& mcu) {
  const bool current = w.prefix == 8 && bits.pos == w.storedPos && bits.count == w.storedCount &&
                       bits.buf == w.storedBuffer;
  if (!current) {
    // A window that ended at a marker too near for a whole block stays too
    // near while the reader moves on towards that marker.
    if (w.prefix == 8 && w.hardEnd != 0 && bits.pos >= w.streamAt && bits.pos <= w.streamEnd &&
        w.streamEnd - bits.pos < kBlockBytes) {
      return 0;
    }
  }
  const uint64_t read = w.bitPos >> 3;
  const uint64_t left = w.valid > read ? w.valid - read : 0;
  if (!current || (w.hardEnd == 0 && left < kWindowMargin)) {
    FillWindow(w, stream, length, bits.pos, bits.count != 0 ? bits.buf >> (64 - bits.count) : 0, 8);
    w.bitPos = 64 - static_cast<uint32_t>(bits.count);
    w.storedPos = bits.pos;
    w.storedBuffer = bits.buf;
    w.storedCount = bits.count;
  }
  GeneralBits b{w.data, w.bitPos, bits.count};
  uint32_t done = 0;
  // Only whole blocks, with room for the loads after them.
  while (done < mcu.count && (b.bitPos >> 3) + kBlockBytes + 8 <= w.valid) {
    GeneralBits at = b;
    if (!GeneralBlock(b, *mcu.dc[done], *mcu.ac[done], mcu.blocks[done], mcu.dcPred[done])) {
      b = at;
      break;
    }
    ++done;
  }
  if (done == 0) return 0;
  const uint64_t at = (b.bitPos + static_cast<uint32_t>(b.count)) >> 3;
  bits.pos = StreamOffset(w, at);
  bits.count = b.count;
  bits.buf = b.count != 0 ? b.Window() & (~uint64_t{0} << (64 - b.count)) : 0;
  w.bitPos = b.bitPos;
  w.storedPos = bits.pos;
  w.storedBuffer = bits.buf;
  w.storedCount = bits.count;
  return done;
}

int JpegDecodeBlockFast(JpegDecCtx& ctx, int32_t* block, uint32_t component) {
  JpegFastWindow& w = ctx.fast;
  const bool current = w.prefix == 4 && ctx.scanPos == w.storedPos && ctx.bitCount == w.storedCount &&
                       ctx.bitBuffer == w.storedBuffer;
  const uint64_t read = w.bitPos >> 3;
  const uint64_t left = w.valid > read ? w.valid - read : 0;
  if (!current || (w.hardEnd == 0 && left < kWindowMargin)) FillExactWindow(ctx);
  if ((w.bitPos >> 3) + 8 > w.valid) return 0;
  // The state is a local object so that it stays in registers.
  const uint32_t t = component == 0 ? 0 : 1;
  FastBits b(w, ctx.bitCount);
  // Far enough from the limit, the block runs without a check per load.
  const bool roomy = (w.bitPos >> 3) + kBlockBytes <= b.limit;
  int k = roomy ? DecodeCoefficients<false>(b, ctx.dcDerived[t], ctx.acDerived[t], block, &ctx.dcPred[component])
                : DecodeCoefficients<true>(b, ctx.dcDerived[t], ctx.acDerived[t], block, &ctx.dcPred[component]);
  b.Store(ctx);
  return k;
}

}  // namespace llc
