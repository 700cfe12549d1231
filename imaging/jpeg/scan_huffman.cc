// Huffman-coded scan data of the general decoder: sequential blocks and the
// four kinds of progressive scan (DC first and refinement, AC first and
// refinement, with end-of-band runs). The reader takes stuffed bytes and
// fill bytes; at a marker, or at the end of the bytes, it supplies zero bits
// for the MCU in hand and marks the restart interval as short of data: its
// later MCUs keep zero coefficients, as libjpeg-turbo leaves them.
#include <cstring>

#include "base/byte_order.h"
#include "imaging/jpeg/fast_reader.h"
#include "imaging/jpeg/frame.h"

namespace llc {
namespace {

// True when one of the eight bytes is 0xFF (a zero byte of the complement).
inline bool HasFf(uint64_t w) {
  const uint64_t x = ~w;
  return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// The refill's common case: with eight plain bytes ahead (no 0xFF among
// them), as many whole bytes as the byte loop would take (up to 57 bits or
// more), at once. False when the byte loop must run.
inline bool FillPlain(const uint8_t* s, std::size_t len, uint64_t& buf, int32_t& count, std::size_t& pos) {
  if (len - pos < 8) return false;
  const uint64_t w = LoadBE64(s + pos);
  if (HasFf(w)) return false;
  const int32_t bytes = (64 - count) >> 3;
  const int32_t after = count + 8 * bytes;
  const uint64_t keep = after >= 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> after);
  buf |= (w >> count) & keep;
  count = after;
  pos += static_cast<std::size_t>(bytes);
  return true;
}

// The reader's state lives in the reader while an MCU is decoded (in
// registers, apart from the blocks it writes) and goes back into the scan
// and the general context when it ends. Bits come in at the top of a
// 64-bit word, the bits below the count always zero; a refill keeps at
// least 57 of them while data lasts.
struct Reader {
  JpegGeneral& g;
  JpegScan& scan;
  uint64_t buf;
  int32_t count;
  std::size_t pos;

  Reader(JpegGeneral& general, JpegScan& s) : g(general), scan(s), buf(s.bitBuf), count(s.bitCount), pos(general.pos) {}
  ~Reader() {
    scan.bitBuf = buf;
    scan.bitCount = count;
    g.pos = pos;
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void Fill() {
    if (count > 56 || scan.atMarker) return;
    if (!FillPlain(g.s, g.len, buf, count, pos)) FillBytes();
  }
  // Byte by byte: stuffed bytes, fill bytes, the marker or the end.
  [[gnu::noinline]] void FillBytes() {
    while (count <= 56) {
      if (pos >= g.len) {
        scan.atMarker = true;
        break;
      }
      uint8_t b = g.s[pos];
      if (b == 0xFF) {
        std::size_t q = pos + 1;
        while (q < g.len && g.s[q] == 0xFF) ++q;  // fill bytes
        if (q >= g.len || g.s[q] != 0x00) {
          scan.atMarker = true;  // the marker's first 0xFF stays at `pos`
          break;
        }
        pos = q + 1;
      } else {
        ++pos;
      }
      buf |= uint64_t{b} << (56 - count);
      count += 8;
    }
  }

  // Makes n bits (at most 57) available; past the data they are zeros, and
  // the interval is marked short of data.
  void Need(int n) {
    if (count >= n) return;
    Fill();
    if (count >= n) return;
    if (!scan.insufficient) g.warnings |= LLC_JPEG_WARN_DAMAGED;
    scan.insufficient = true;
    count = 64;  // the low bits are zeros already
  }
  uint32_t Peek(int n) const { return static_cast<uint32_t>(buf >> (64 - n)); }
  void Skip(int n) {
    buf <<= n;
    count -= n;
  }
  uint32_t Bits(int n) {
    if (n == 0) return 0;
    Need(n);
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  int32_t Extended(int s) {
    int32_t v = static_cast<int32_t>(Bits(s));
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  }
  int Symbol(const JpegDerivedTable& t) {
    if (count < 16) Fill();
    const uint32_t look = Peek(8);
    const int n = t.lookNbits[look];
    if (n > 0 && count >= n) {
      Skip(n);
      return t.lookSym[look];
    }
    return SymbolSlow(t, look, n);
  }
  // A code of the lookahead that the data lacks bits for, or a longer one.
  [[gnu::noinline]] int SymbolSlow(const JpegDerivedTable& t, uint32_t look, int n) {
    if (n > 0) {
      Need(n);
      Skip(n);
      return t.lookSym[look];
    }
    // Longer codes, bit by bit from 9 to 16; nothing within 16 bits is a
    // damaged code, taken as symbol 0 after 17 bits.
    const uint32_t code = Peek(17);  // zeros past the data
    for (int l = 9; l <= 16; ++l) {
      const int32_t c = static_cast<int32_t>(code >> (17 - l));
      if (c <= t.maxcode[l]) {
        Need(l);
        Skip(l);
        return t.huffTable->values[(t.valptr[l] + c - t.mincode[l]) & 0xFF];
      }
    }
    Need(17);
    Skip(17);
    g.warnings |= LLC_JPEG_WARN_DAMAGED;
    return 0;
  }
};

inline int16_t Coef(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

int32_t AddDc(int32_t pred, int32_t diff) {
  return static_cast<int32_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(diff));
}

// The reader's bits in locals for the sequential blocks, so that they stay
// in registers while the blocks are written; they go back to the reader
// around its other paths. Each step takes the bits and refills exactly as
// the reader's own would.
struct HotBits {
  Reader& rd;
  uint64_t buf;
  int32_t count;
  std::size_t pos;

  explicit HotBits(Reader& r) : rd(r), buf(r.buf), count(r.count), pos(r.pos) {}
  void Out() {
    rd.buf = buf;
    rd.count = count;
    rd.pos = pos;
  }
  void In() {
    buf = rd.buf;
    count = rd.count;
    pos = rd.pos;
  }
  void Fill() {
    if (count > 56 || rd.scan.atMarker) return;
    if (FillPlain(rd.g.s, rd.g.len, buf, count, pos)) return;
    Out();
    rd.FillBytes();
    In();
  }
  int Symbol(const JpegDerivedTable& t) {
    if (count < 16) Fill();
    const auto look = static_cast<uint32_t>(buf >> 56);
    const int n = t.lookNbits[look];
    if (n > 0 && count >= n) {
      buf <<= n;
      count -= n;
      return t.lookSym[look];
    }
    Out();
    const int symbol = rd.SymbolSlow(t, look, n);
    In();
    return symbol;
  }
  // s (1 to 15) extra bits, extended.
  int32_t Extended(int s) {
    if (count < s) {
      Out();
      rd.Need(s);
      In();
    }
    const auto v = static_cast<int32_t>(buf >> (64 - s));
    buf <<= s;
    count -= s;
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  }
};

// Sequential blocks into 16-bit coefficients, or into 32-bit ones that hold
// the same values.
template <typename Block>
void Sequential(Reader& rd, JpegScan& scan, Block* const* blocks) {
  HotBits h(rd);
  uint32_t first = 0;
  if constexpr (sizeof(Block) == 4) {
    // Plain data well before the next marker: whole blocks through the
    // window of the scan data with its stuffed bytes taken out; the others
    // below.
    if (!rd.scan.atMarker && g_jpegFastReader.Get()) {
      JpegSequentialBlocks mcu;
      mcu.count = scan.blocksInMcu;
      for (uint32_t b = 0; b < scan.blocksInMcu; ++b) {
        const uint32_t i = scan.mcuComp[b];
        mcu.dc[b] = &rd.g.dcDerived[scan.dcTable[i]];
        mcu.ac[b] = &rd.g.acDerived[scan.acTable[i]];
        mcu.blocks[b] = blocks[b];
        mcu.dcPred[b] = &scan.comp[i]->dcPred;
      }
      JpegGeneralBits bits{h.buf, h.count, h.pos};
      first = JpegDecodeSequentialBlocksFast(rd.g.base.fast, rd.g.s, rd.g.len, bits, mcu);
      h.buf = bits.buf;
      h.count = bits.count;
      h.pos = bits.pos;
    }
  }
  for (uint32_t b = first; b < scan.blocksInMcu; ++b) {
    JpegComponent& c = *scan.comp[scan.mcuComp[b]];
    Block* block = blocks[b];
    const JpegDerivedTable& dc = rd.g.dcDerived[scan.dcTable[scan.mcuComp[b]]];
    const JpegDerivedTable& ac = rd.g.acDerived[scan.acTable[scan.mcuComp[b]]];
    int s = h.Symbol(dc);
    int32_t diff = s != 0 ? h.Extended(s) : 0;
    c.dcPred = AddDc(c.dcPred, diff);
    block[0] = Coef(c.dcPred);
    const int32_t* wide = ac.fastAcWide;
    for (int k = 1; k < 64; ++k) {
      // Short codes with their extra bits in the next 12 bits: one lookup
      // (value, run, code length, bits used), as the symbol path below would
      // decode them. The refills stay where the reader with its 10-bit
      // lookup (the derived table's fastAc) makes them: below 10 bits, and
      // below 16 before a code that lookup does not take (longer than 8
      // bits, or more than 10 with its value), which goes to the symbol
      // path; no other step of a code the lookup takes refills. So the bytes
      // read up to any point, and with them what is left before the next
      // marker, are the same. (Below 12 bits the index has zeros past the
      // count; a code taken there lies within the count.)
      if (h.count < 10) h.Fill();  // as the symbol path would (below 16 bits)
      int32_t fast = wide[h.buf >> (64 - kJpegFastAcBits)];
      if (h.count < 16 && ((fast & 0xF) > 10 || (fast & 0xF0) > 0x80 || h.count < 10)) fast = 0;
      {
        if (fast != 0) {
          const int run = (fast >> 8) & 0xFF;
          const int used = fast & 0xF;
          h.buf <<= used;
          h.count -= used;
          if (run == 64) break;  // end of block
          k += run;
          // A run of sixteen zeros has value 0: stored only where it cannot
          // overwrite (the 32-bit blocks are cleared before each MCU and
          // take each position once before the run ends the block).
          if constexpr (sizeof(Block) == 4) {
            block[kJpegNaturalOrder[k]] = fast >> 16;
          } else if ((fast >> 16) != 0) {
            block[kJpegNaturalOrder[k]] = Coef(fast >> 16);
          }
          continue;
        }
      }
      int sym = h.Symbol(ac);
      int r = sym >> 4;
      s = sym & 15;
      if (s != 0) {
        k += r;
        block[kJpegNaturalOrder[k]] = Coef(h.Extended(s));
      } else {
        if (r != 15) break;
        k += 15;
      }
    }
  }
  h.Out();
}

void DcFirst(Reader& rd, JpegScan& scan, int16_t* const* blocks) {
  for (uint32_t b = 0; b < scan.blocksInMcu; ++b) {
    JpegComponent& c = *scan.comp[scan.mcuComp[b]];
    int s = rd.Symbol(rd.g.dcDerived[scan.dcTable[scan.mcuComp[b]]]);
    int32_t diff = s != 0 ? rd.Extended(s) : 0;
    c.dcPred = AddDc(c.dcPred, diff);
    blocks[b][0] = Coef(static_cast<int32_t>(static_cast<uint32_t>(c.dcPred) << scan.al));
  }
}

void DcRefine(Reader& rd, JpegScan& scan, int16_t* const* blocks) {
  for (uint32_t b = 0; b < scan.blocksInMcu; ++b) {
    if (rd.Bits(1) != 0) blocks[b][0] = static_cast<int16_t>(blocks[b][0] | (1 << scan.al));
  }
}

void AcFirst(Reader& rd, JpegScan& scan, int16_t* block) {
  if (scan.eobRun > 0) {
    --scan.eobRun;
    return;
  }
  const JpegDerivedTable& ac = rd.g.acDerived[scan.acTable[0]];
  for (uint32_t k = scan.ss; k <= scan.se; ++k) {
    int sym = rd.Symbol(ac);
    int r = sym >> 4;
    int s = sym & 15;
    if (s != 0) {
      k += static_cast<uint32_t>(r);
      block[kJpegNaturalOrder[k]] = Coef(static_cast<int32_t>(static_cast<uint32_t>(rd.Extended(s)) << scan.al));
    } else if (r == 15) {
      k += 15;
    } else {
      scan.eobRun = (1u << r) + rd.Bits(r) - 1;
      break;
    }
  }
}

// A refinement bit for a coefficient that is already nonzero.
void Correct(Reader& rd, int16_t* coef, int32_t p1, int32_t m1) {
  if (rd.Bits(1) != 0 && (*coef & p1) == 0) *coef = static_cast<int16_t>(*coef + (*coef >= 0 ? p1 : m1));
}

void AcRefine(Reader& rd, JpegScan& scan, int16_t* block) {
  const int32_t p1 = 1 << scan.al;
  const int32_t m1 = -p1;
  uint32_t k = scan.ss;
  if (scan.eobRun == 0) {
    const JpegDerivedTable& ac = rd.g.acDerived[scan.acTable[0]];
    for (; k <= scan.se; ++k) {
      int sym = rd.Symbol(ac);
      int r = sym >> 4;
      int s = sym & 15;
      int32_t value = 0;
      if (s != 0) {
        // Only magnitude 1 is valid here; a damaged stream's other sizes
        // take the same one bit of sign.
        value = rd.Bits(1) != 0 ? p1 : m1;
      } else if (r != 15) {
        scan.eobRun = (1u << r) + rd.Bits(r);
        break;
      }
      // Skip r zero coefficients (correcting the nonzero ones on the way),
      // then place the new one.
      do {
        int16_t* coef = block + kJpegNaturalOrder[k];
        if (*coef != 0) {
          Correct(rd, coef, p1, m1);
        } else if (--r < 0) {
          break;
        }
        ++k;
      } while (k <= scan.se);
      if (value != 0) block[kJpegNaturalOrder[k]] = static_cast<int16_t>(value);
    }
  }
  if (scan.eobRun > 0) {
    for (; k <= scan.se; ++k) {
      int16_t* coef = block + kJpegNaturalOrder[k];
      if (*coef != 0) Correct(rd, coef, p1, m1);
    }
    --scan.eobRun;
  }
}

}  // namespace

bool JpegHuffmanSequentialMcu(JpegGeneral& g, JpegScan& scan, int32_t* const* blocks) {
  if (scan.insufficient) return true;  // the rest of the interval stays zero
  Reader rd{g, scan};
  Sequential(rd, scan, blocks);
  return true;
}

bool JpegHuffmanMcu(JpegGeneral& g, JpegScan& scan, int16_t* const* blocks) {
  if (scan.insufficient) return true;  // the rest of the interval stays zero
  Reader rd{g, scan};
  if (!g.frame.progressive) {
    Sequential(rd, scan, blocks);
  } else if (scan.ss == 0) {
    if (scan.ah == 0) {
      DcFirst(rd, scan, blocks);
    } else {
      DcRefine(rd, scan, blocks);
    }
  } else if (scan.ah == 0) {
    AcFirst(rd, scan, blocks[0]);
  } else {
    AcRefine(rd, scan, blocks[0]);
  }
  return true;
}

}  // namespace llc
