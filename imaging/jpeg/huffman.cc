// Entropy decoding: derived Huffman tables, the bit reader with its handling
// of stuffed bytes and markers, block decoding, MCU rows, restart intervals
// and the steps around each row that resynchronise after a marker. Each
// block first goes to the fast path for plain data (fast_reader.cc), which
// hands over to the exact reader here where it cannot go on.
#include <atomic>
#include <cstring>

#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/fast_reader.h"

namespace llc {
namespace {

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
    return v < kJpegExtendTest[s] ? v + kJpegExtendOffset[s] : v;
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
    if (v < kJpegExtendTest[s]) v += kJpegExtendOffset[s];
    d->fastAc[look] = static_cast<int32_t>(static_cast<uint32_t>(v) << 16) | r << 8 | l << 4 | (l + s);
  }
}

void JpegMakeWideAcTable(const JpegDerivedTable& d, int32_t* wide) {
  // The combined table: each 12-bit lookahead decoded as the symbol path
  // would (the 8-bit lookahead, then the search from length 9), where the
  // code and its value bits fit.
  constexpr int kBits = kJpegFastAcBits;
  for (uint32_t look = 0; look < (1u << kBits); ++look) {
    wide[look] = 0;
    int32_t l = d.lookNbits[look >> (kBits - 8)];
    int32_t symbol = d.lookSym[look >> (kBits - 8)];
    if (l == 0) {
      for (l = 9; l <= kBits; ++l) {
        const auto code = static_cast<int32_t>(look >> (kBits - l));
        if (code <= d.maxcode[l]) {
          symbol = d.huffTable->values[(d.valptr[l] + code - d.mincode[l]) & 0xFF];
          break;
        }
      }
      if (l > kBits) continue;
    }
    const int32_t r = symbol >> 4;
    const int32_t s = symbol & 15;
    if (s == 0) {
      // End of block, or a run of sixteen zeros (r = 15).
      wide[look] = (r == 15 ? 15 : 64) << 8 | l << 4 | l;
      continue;
    }
    if (l + s > kBits) continue;
    int32_t v = static_cast<int32_t>((look >> (kBits - l - s)) & ((1u << s) - 1));
    if (v < kJpegExtendTest[s]) v += kJpegExtendOffset[s];
    wide[look] = static_cast<int32_t>(static_cast<uint32_t>(v) << 16) | r << 8 | l << 4 | (l + s);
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

}  // namespace

#if LLC_TEST_HOOKS
void testing::JpegAllowFastReader(bool allow) { g_jpegFastReader.Set(allow); }
#endif

void JpegDecodeBlock(JpegDecCtx& ctx, int32_t* block, uint32_t component) {
  int k = 0;
  if (ctx.markerMet == 0 && ctx.eoiSeen == 0 && ctx.acDerived[component == 0 ? 0 : 1].fastAcWide != nullptr &&
      g_jpegFastReader.Get()) {
    k = JpegDecodeBlockFast(ctx, block, component);
    if (k == 64) return;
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
