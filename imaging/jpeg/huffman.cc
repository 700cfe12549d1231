// Entropy decoding: derived Huffman tables, the bit reader with its handling
// of stuffed bytes and markers, block decoding, MCU rows, restart intervals
// and the steps around each row that resynchronise after a marker.
#include <atomic>
#include <cstring>

#include "imaging/jpeg/decoder.h"

namespace llc {
namespace {

constexpr int32_t kExtendTest[16] = {0,     1,     2,     4,     8,     16,     32,     64,
                                     128,   256,   512,   1024,  2048,  4096,   8192,   16384};
constexpr int32_t kExtendOffset[16] = {0,     -1,    -3,    -7,     -15,    -31,    -63,    -127,
                                       -255,  -511,  -1023, -2047,  -4095,  -8191,  -16383, -32767};
constexpr uint8_t kEoi = 0xD9;

bool IsRestart(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

// Fill bytes: any number of 0xFF bytes may stand before a marker. From `at`,
// the position of the first byte that is not 0xFF (the stream's length when
// the run reaches it).
std::size_t SkipFill(const JpegDecCtx& ctx, std::size_t at) {
  while (at < ctx.length && ctx.stream[at] == 0xFF) ++at;
  return at;
}

// The reader's state held in registers while a block is decoded: it goes
// back into the context before the full refill or the slow path runs and is
// taken up again afterwards.
struct Bits {
  JpegDecCtx& ctx;
  uint32_t buffer;
  int32_t count;
  std::size_t pos;
  bool plain;  // no marker met yet: bytes come from the stream

  explicit Bits(JpegDecCtx& c) : ctx(c) { Load(); }
  void Load() {
    buffer = ctx.bitBuffer;
    count = ctx.bitCount;
    pos = ctx.scanPos;
    plain = ctx.markerMet == 0 && ctx.eoiSeen == 0;
  }
  void Store() {
    ctx.bitBuffer = buffer;
    ctx.bitCount = count;
    ctx.scanPos = pos;
  }
  void Fill(int32_t need) {
    // A refill takes bytes while the count is below 25: k = (32 - count) / 8
    // of them. When those k bytes are plain data (no 0xFF) they go in at
    // once; anything else takes the full refill. Exactly the bytes the
    // refill takes are read, never one beyond (the entry without a length
    // must not read past EOI).
    const int k = (32 - count) >> 3;
    if (plain && ctx.length - pos >= static_cast<std::size_t>(k)) {
      const uint8_t* p = ctx.stream + pos;
      uint32_t word = 0;
      int i = 0;
      while (i < k && p[i] != 0xFF) word = (word << 8) | p[i++];
      if (i == k) {
        buffer = static_cast<uint32_t>((uint64_t{buffer} << (8 * k)) | word);
        count += 8 * k;
        pos += static_cast<std::size_t>(k);
        return;
      }
    }
    Store();
    JpegFillBitBuffer(ctx, buffer, count, need);
    Load();
  }
  int Slow(const JpegDerivedTable& table, int32_t length) {
    Store();
    int symbol = JpegHuffDecodeSlow(ctx, buffer, count, table, length);
    Load();
    return symbol;
  }
  int Symbol(const JpegDerivedTable& table) {
    if (count < 8) {
      Fill(0);
      if (count < 8) return Slow(table, 1);
    }
    uint32_t look = (buffer >> (count - 8)) & 0xFF;
    int32_t n = table.lookNbits[look];
    if (n > 0) {
      count -= n;
      return table.lookSym[look];
    }
    return Slow(table, 9);
  }
  // s extra bits (1 to 15), extended to a signed value.
  int32_t Extra(int s) {
    if (count < s) Fill(s);
    int32_t v = static_cast<int32_t>((buffer >> (count - s)) & ((1u << s) - 1));
    count -= s;
    return v < kExtendTest[s] ? v + kExtendOffset[s] : v;
  }
};

// The end of a restart interval: the pad bits are dropped, the RSTn marker is
// taken (met by the reader already, or next in the stream) and the DC
// predictors start again from 0.
void JpegProcessRestart(JpegDecCtx& ctx) {
  ctx.bitCount = 0;
  if (ctx.markerMet) {
    if (IsRestart(ctx.markerCode)) {
      ctx.markerMet = 0;
      ctx.markerCode = 0;
    }
  } else if (ctx.scanPos < ctx.length && ctx.stream[ctx.scanPos] == 0xFF &&
             SkipFill(ctx, ctx.scanPos + 1) < ctx.length) {
    const std::size_t at = SkipFill(ctx, ctx.scanPos + 1);
    uint8_t code = ctx.stream[at];
    if (IsRestart(code)) {
      ctx.scanPos = at + 1;
    } else if (code == kEoi) {
      ctx.scanPos = at + 1;
      ctx.markerMet = 1;
      ctx.markerCode = kEoi;
      ctx.eoiSeen = 1;
    }
  }
  ctx.dcPred[0] = ctx.dcPred[1] = ctx.dcPred[2] = 0;
  ctx.restartsToGo = ctx.restartInterval;
}

// Counts one MCU against the restart interval, taking the restart first when
// the previous interval has just ended.
inline void JpegRestartCheck(JpegDecCtx& ctx) {
  if (ctx.restartInterval == 0) return;
  if (ctx.restartsToGo == 0) JpegProcessRestart(ctx);
  --ctx.restartsToGo;
}

void ZeroBlocks(int32_t* blocks, uint32_t count) {
  std::memset(blocks, 0, std::size_t{count} * 64 * sizeof(int32_t));
}

}  // namespace

bool JpegHuffCountsValid(const uint8_t bits[17]) {
  uint32_t code = 0;
  for (int l = 1; l <= 16; ++l) {
    code += bits[l];
    if (code > (1u << l)) return false;
    code <<= 1;
  }
  return true;
}

void JpegMakeDerivedTable(const JpegHuffTable& table, JpegDerivedTable* d) {
  std::memset(d, 0, sizeof(*d));
  d->huffTable = &table;
  uint32_t code = 0;
  int32_t p = 0;
  for (int l = 1; l <= 16; ++l) {
    int32_t n = table.bits[l];
    // A table that is over-full or holds more than 256 symbols never gets
    // here (the header walk rejects it); stop rather than overrun if it did.
    if (n == 0 || p + n > 256 || code + static_cast<uint32_t>(n) > (1u << l)) {
      d->maxcode[l] = -1;
    } else {
      d->valptr[l] = p;
      d->mincode[l] = static_cast<int32_t>(code);
      if (l <= 8) {
        for (int32_t i = 0; i < n; ++i) {
          uint32_t first = (code + static_cast<uint32_t>(i)) << (8 - l);
          for (uint32_t j = 0; j < (1u << (8 - l)); ++j) {
            d->lookNbits[first + j] = l;
            d->lookSym[first + j] = table.values[p + i];
          }
        }
      }
      code += static_cast<uint32_t>(n);
      p += n;
      d->maxcode[l] = static_cast<int32_t>(code) - 1;
    }
    code <<= 1;
  }
  d->maxcode[17] = 0xFFFFF;
  for (uint32_t look = 0; look < 1024; ++look) {
    int32_t l = d->lookNbits[look >> 2];
    if (l == 0) continue;
    int32_t r = d->lookSym[look >> 2] >> 4;
    int32_t s = d->lookSym[look >> 2] & 15;
    if (s == 0) {
      // End of block, or a run of sixteen zeros (r = 15).
      d->fastAc[look] = (r == 15 ? 15 : 64) << 8 | l << 4 | l;
      continue;
    }
    if (l + s > 10) continue;
    int32_t v = static_cast<int32_t>((look >> (10 - l - s)) & ((1u << s) - 1));
    if (v < kExtendTest[s]) v += kExtendOffset[s];
    d->fastAc[look] = static_cast<int32_t>(static_cast<uint32_t>(v) << 16) | r << 8 | l << 4 | (l + s);
  }
}

void JpegFillBitBuffer(JpegDecCtx& ctx, uint32_t buffer, int32_t count, int32_t need) {
  while (count < 25) {
    if (ctx.markerMet == 0 && ctx.eoiSeen == 0) {
      if (ctx.scanPos >= ctx.length) {
        // The end of the caller's bytes counts as EOI: zero bits from here on.
        ctx.markerMet = 1;
        ctx.markerCode = kEoi;
        ctx.eoiSeen = 1;
        continue;
      }
      uint32_t byte = ctx.stream[ctx.scanPos++];
      if (byte == 0xFF) {
        if (ctx.scanPos >= ctx.length) {
          ctx.markerMet = 1;
          ctx.markerCode = kEoi;
          ctx.eoiSeen = 1;
          continue;
        }
        uint8_t code = ctx.stream[ctx.scanPos++];
        if (code == 0xFF) {
          // Fill bytes. With restart intervals the marker is the code after
          // the last of them. Without, a second 0xFF is the marker's code,
          // except where the fill bytes stand before EOI: the picture's end.
          const std::size_t at = SkipFill(ctx, ctx.scanPos);
          if (ctx.restartInterval != 0) {
            if (at >= ctx.length) {
              ctx.scanPos = ctx.length;
              continue;  // the end of the bytes, as above
            }
            code = ctx.stream[at];
            ctx.scanPos = at + 1;
          } else if (at < ctx.length && ctx.stream[at] == kEoi) {
            code = kEoi;
            ctx.scanPos = at + 1;
          }
        }
        if (code != 0) {
          ctx.markerMet = 1;
          ctx.markerCode = code;
          if (code == kEoi) {
            ctx.eoiSeen = 1;
          } else if (!(ctx.restartInterval != 0 && IsRestart(code))) {
            ctx.rowState = RowMarkerMet;
          }
          continue;
        }
      }
      buffer = (buffer << 8) | byte;
      count += 8;
    } else {
      if (count >= need) break;
      buffer <<= 8;
      count += 8;
    }
  }
  ctx.bitBuffer = buffer;
  ctx.bitCount = count;
}

int JpegHuffDecodeSlow(JpegDecCtx& ctx, uint32_t buffer, int32_t count, const JpegDerivedTable& table,
                       int32_t length) {
  int32_t l = length;
  if (count < l) {
    JpegFillBitBuffer(ctx, buffer, count, l);
    buffer = ctx.bitBuffer;
    count = ctx.bitCount;
  }
  int32_t code = static_cast<int32_t>((buffer >> (count - l)) & ((1u << l) - 1));
  count -= l;
  while (code > table.maxcode[l]) {
    if (count < 1) {
      JpegFillBitBuffer(ctx, buffer, count, 1);
      buffer = ctx.bitBuffer;
      count = ctx.bitCount;
    }
    code = (code << 1) | static_cast<int32_t>((buffer >> (count - 1)) & 1);
    --count;
    ++l;
  }
  ctx.bitBuffer = buffer;
  ctx.bitCount = count;
  // A code that matches nothing within 16 bits decodes as symbol 0 (a DC
  // difference of 0, or the end of an AC block).
  if (l > 16) return 0;
  return table.huffTable->values[(table.valptr[l] + code - table.mincode[l]) & 0xFF];
}

namespace {

// The block decoder of the exact reader, from position k of the block (0:
// the DC coefficient first).
void DecodeBlockExact(JpegDecCtx& ctx, int32_t* block, uint32_t component, int k) {
  const uint32_t t = component == 0 ? 0 : 1;
  const JpegDerivedTable& dc = ctx.dcDerived[t];
  const JpegDerivedTable& ac = ctx.acDerived[t];
  Bits bits(ctx);
  int s;
  if (k == 0) {
    s = bits.Symbol(dc);
    // Categories above 15 have no extend entry: taken as a difference of 0.
    int32_t diff = (s > 0 && s <= 15) ? bits.Extra(s) : 0;
    // Wrapping addition: a corrupt scan may push the predictor anywhere.
    int32_t pred =
        static_cast<int32_t>(static_cast<uint32_t>(ctx.dcPred[component]) + static_cast<uint32_t>(diff));
    ctx.dcPred[component] = pred;
    block[0] = pred;
    k = 1;
  }
  for (; k < 64; ++k) {
    if (bits.count >= 10) {
      int32_t fast = ac.fastAc[(bits.buffer >> (bits.count - 10)) & 0x3FF];
      if (fast != 0) {
        k += (fast >> 8) & 0xFF;
        bits.count -= fast & 0xF;
        if (k > 63) break;
        block[kJpegZigzag[k]] = fast >> 16;  // 0 for a run of sixteen zeros
        continue;
      }
    }
    int symbol = bits.Symbol(ac);
    int r = symbol >> 4;
    s = symbol & 15;
    if (s != 0) {
      k += r;
      if (k > 63) break;  // a run past the end of the block ends it
      block[kJpegZigzag[k]] = bits.Extra(s);
    } else {
      if (r != 15) break;
      k += 15;
    }
  }
  bits.Store();
}

// The fast path for plain data.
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
    return v + (kExtendOffset[s] & -static_cast<int32_t>(v < kExtendTest[s]));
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

// Decodes the block as far as the plain data allows and puts the exact
// reader's state back. The state is a local object so that it stays in
// registers.
int DecodeBlockFast(JpegDecCtx& ctx, int32_t* block, uint32_t component) {
  const uint32_t t = component == 0 ? 0 : 1;
  FastBits b(ctx);
  int k = DecodeCoefficients(b, ctx.dcDerived[t], ctx.acDerived[t], block, &ctx.dcPred[component]);
  b.Store(ctx);
  return k;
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

namespace {
// Cleared by tests that compare the fast path with the exact reader alone.
constinit std::atomic<bool> g_fastReader{true};
}  // namespace

void testing::JpegAllowFastReader(bool allow) { g_fastReader.store(allow, std::memory_order_relaxed); }

void JpegDecodeBlock(JpegDecCtx& ctx, int32_t* block, uint32_t component) {
  int k = 0;
  if (ctx.markerMet == 0 && ctx.eoiSeen == 0 && g_fastReader.load(std::memory_order_relaxed)) {
    if (ctx.plainEnd < ctx.scanPos + kPlainMargin) FindPlainEnd(ctx);
    if (ctx.plainEnd >= ctx.scanPos + 8 && BufferedBitsAreInPlace(ctx)) {
      k = DecodeBlockFast(ctx, block, component);
      if (k == 64) return;
    }
  }
  DecodeBlockExact(ctx, block, component, k);
}

void JpegDecodeGreyRow(JpegDecCtx& ctx, uint32_t) {
  ZeroBlocks(ctx.coefY, ctx.blocksPerRow);
  const bool resume = ctx.rowState == RowResume;
  for (uint32_t m = resume ? ctx.resumeMcu : 0; m < ctx.blocksPerRow; ++m) {
    JpegRestartCheck(ctx);
    JpegDecodeBlock(ctx, ctx.coefY + m * 64, 0);
    if (!resume && ctx.rowState == RowMarkerMet && ctx.bitBuffer == 0) {
      ctx.rowState = RowResumeNext;
      ctx.resumeMcu = m;
    }
  }
}

void JpegDecodeColorRow(JpegDecCtx& ctx, uint32_t, JpegSampling sampling) {
  ZeroBlocks(ctx.coefY, ctx.blocksPerRow);
  if (sampling == H2V2) ZeroBlocks(ctx.coefYLower, ctx.blocksPerRow);
  ZeroBlocks(ctx.coefCb, ctx.chromaBlocksPerRow);
  ZeroBlocks(ctx.coefCr, ctx.chromaBlocksPerRow);
  if (sampling == H1V1) {
    const bool resume = ctx.rowState == RowResume;
    for (uint32_t m = resume ? ctx.resumeMcu : 0; m < ctx.blocksPerRow; ++m) {
      JpegRestartCheck(ctx);
      JpegDecodeBlock(ctx, ctx.coefY + m * 64, 0);
      JpegDecodeBlock(ctx, ctx.coefCb + m * 64, 1);
      JpegDecodeBlock(ctx, ctx.coefCr + m * 64, 2);
      if (!resume && ctx.rowState == RowMarkerMet && ctx.bitBuffer == 0) {
        ctx.rowState = RowResumeNext;
        ctx.resumeMcu = m;
      }
    }
    return;
  }
  for (uint32_t m = 0; m < ctx.chromaBlocksPerRow; ++m) {
    JpegRestartCheck(ctx);
    JpegDecodeBlock(ctx, ctx.coefY + 2 * m * 64, 0);
    JpegDecodeBlock(ctx, ctx.coefY + (2 * m + 1) * 64, 0);
    if (sampling == H2V2) {
      JpegDecodeBlock(ctx, ctx.coefYLower + 2 * m * 64, 0);
      JpegDecodeBlock(ctx, ctx.coefYLower + (2 * m + 1) * 64, 0);
    }
    JpegDecodeBlock(ctx, ctx.coefCb + m * 64, 1);
    JpegDecodeBlock(ctx, ctx.coefCr + m * 64, 2);
  }
}

void JpegRowStartReset(JpegDecCtx& ctx) {
  if (ctx.markerMet != 1) return;
  // After EOI the buffered bits are the picture's last data, and a restart
  // marker inside an interval is taken at the interval's end: neither resets.
  if (ctx.markerCode == kEoi || ctx.eoiSeen) return;
  if (ctx.restartInterval != 0 && IsRestart(ctx.markerCode)) return;
  ctx.markerMet = 0;
  ctx.bitCount = 0;
  ctx.dcPred[0] = ctx.dcPred[1] = ctx.dcPred[2] = 0;
}

void JpegBetweenRowsMarker(JpegDecCtx& ctx) {
  if (ctx.markerMet != 0 || ctx.eoiSeen) return;
  if (ctx.scanPos >= ctx.length || ctx.stream[ctx.scanPos] != 0xFF) return;
  // With restart intervals, fill bytes before the marker are passed over.
  std::size_t at = ctx.scanPos + 1;
  if (ctx.restartInterval != 0) at = SkipFill(ctx, at);
  if (at >= ctx.length || ctx.stream[at] == 0x00) return;
  const uint8_t code = ctx.stream[at];
  ctx.scanPos = at + 1;
  ctx.markerMet = 1;
  ctx.markerCode = code;
  if (code == kEoi) ctx.eoiSeen = 1;
}

}  // namespace llc
