// Arithmetic-coded scan data of the general decoder (SOF9, SOF10): the
// decoder of T.81 Annex D.2 and the statistical models of F.1.4.4 (sequential
// DC and AC coefficients) and G.1.3 (progressive DC and AC, first and
// refinement scans).
//
// Statistics are kept per conditioning table and start afresh at every scan
// and every restart interval. At a marker, or past the end of the bytes, the
// decoder takes in zero bytes (T.81 D.2.6), so the data can never be read
// beyond its end. A decision sequence no encoder makes (a magnitude beyond
// 15 bits, a run of zeros past the band) marks the stream damaged; the rest
// of the restart interval then keeps zero coefficients.
#include <cstring>

#include "imaging/jpeg/frame.h"

namespace llc {
namespace {

// T.81 Table D.3: Qe, Next_Index_LPS, Next_Index_MPS, Switch_MPS.
struct QeEntry {
  uint16_t qe;
  uint8_t nextLps, nextMps, switchMps;
};

constexpr QeEntry kQe[113] = {
    {0x5A1D, 1, 1, 1},     {0x2586, 14, 2, 0},    {0x1114, 16, 3, 0},    {0x080B, 18, 4, 0},
    {0x03D8, 20, 5, 0},    {0x01DA, 23, 6, 0},    {0x00E5, 25, 7, 0},    {0x006F, 28, 8, 0},
    {0x0036, 30, 9, 0},    {0x001A, 33, 10, 0},   {0x000D, 35, 11, 0},   {0x0006, 9, 12, 0},
    {0x0003, 10, 13, 0},   {0x0001, 12, 13, 0},   {0x5A7F, 15, 15, 1},   {0x3F25, 36, 16, 0},
    {0x2CF2, 38, 17, 0},   {0x207C, 39, 18, 0},   {0x17B9, 40, 19, 0},   {0x1182, 42, 20, 0},
    {0x0CEF, 43, 21, 0},   {0x09A1, 45, 22, 0},   {0x072F, 46, 23, 0},   {0x055C, 48, 24, 0},
    {0x0406, 49, 25, 0},   {0x0303, 51, 26, 0},   {0x0240, 52, 27, 0},   {0x01B1, 54, 28, 0},
    {0x0144, 56, 29, 0},   {0x00F5, 57, 30, 0},   {0x00B7, 59, 31, 0},   {0x008A, 60, 32, 0},
    {0x0068, 62, 33, 0},   {0x004E, 63, 34, 0},   {0x003B, 32, 35, 0},   {0x002C, 33, 9, 0},
    {0x5AE1, 37, 37, 1},   {0x484C, 64, 38, 0},   {0x3A0D, 65, 39, 0},   {0x2EF1, 67, 40, 0},
    {0x261F, 68, 41, 0},   {0x1F33, 69, 42, 0},   {0x19A8, 70, 43, 0},   {0x1518, 72, 44, 0},
    {0x1177, 73, 45, 0},   {0x0E74, 74, 46, 0},   {0x0BFB, 75, 47, 0},   {0x09F8, 77, 48, 0},
    {0x0861, 78, 49, 0},   {0x0706, 79, 50, 0},   {0x05CD, 48, 51, 0},   {0x04DE, 50, 52, 0},
    {0x040F, 50, 53, 0},   {0x0363, 51, 54, 0},   {0x02D4, 52, 55, 0},   {0x025C, 53, 56, 0},
    {0x01F8, 54, 57, 0},   {0x01A4, 55, 58, 0},   {0x0160, 56, 59, 0},   {0x0125, 57, 60, 0},
    {0x00F6, 58, 61, 0},   {0x00CB, 59, 62, 0},   {0x00AB, 61, 63, 0},   {0x008F, 61, 32, 0},
    {0x5B12, 65, 65, 1},   {0x4D04, 80, 66, 0},   {0x412C, 81, 67, 0},   {0x37D8, 82, 68, 0},
    {0x2FE8, 83, 69, 0},   {0x293C, 84, 70, 0},   {0x2379, 86, 71, 0},   {0x1EDF, 87, 72, 0},
    {0x1AA9, 87, 73, 0},   {0x174E, 72, 74, 0},   {0x1424, 72, 75, 0},   {0x119C, 74, 76, 0},
    {0x0F6B, 74, 77, 0},   {0x0D51, 75, 78, 0},   {0x0BB6, 77, 79, 0},   {0x0A40, 77, 48, 0},
    {0x5832, 80, 81, 1},   {0x4D1C, 88, 82, 0},   {0x438E, 89, 83, 0},   {0x3BDD, 90, 84, 0},
    {0x34EE, 91, 85, 0},   {0x2EAE, 92, 86, 0},   {0x299A, 93, 87, 0},   {0x2516, 86, 71, 0},
    {0x5570, 88, 89, 1},   {0x4CA9, 95, 90, 0},   {0x44D9, 96, 91, 0},   {0x3E22, 97, 92, 0},
    {0x3824, 99, 93, 0},   {0x32B4, 99, 94, 0},   {0x2E17, 93, 86, 0},   {0x56A8, 95, 96, 1},
    {0x4F46, 101, 97, 0},  {0x47E5, 102, 98, 0},  {0x41CF, 103, 99, 0},  {0x3C3D, 104, 100, 0},
    {0x375E, 99, 93, 0},   {0x5231, 105, 102, 0}, {0x4C0F, 106, 103, 0}, {0x4639, 107, 104, 0},
    {0x415E, 103, 99, 0},  {0x5627, 105, 106, 1}, {0x50E7, 108, 107, 0}, {0x4B85, 109, 103, 0},
    {0x5597, 110, 109, 0}, {0x504F, 111, 107, 0}, {0x5A10, 110, 111, 1}, {0x5522, 112, 109, 0},
    {0x59EB, 112, 111, 1}};

// The context of the first AC magnitude decision beyond 1 (X2 of T.81
// Table F.5): one set of bins for K <= Kx, another above.
constexpr int kAcLowX2 = 189, kAcHighX2 = 217;
constexpr int kDcX1 = 20;
constexpr int kMagnitudeOffset = 14;  // M(k) = X(k) + 14

struct Decoder {
  JpegGeneral& g;
  JpegScan& scan;
  JpegArithState& s;

  // Byte_in: the next byte of the data; a stuffed 0xFF 0x00 (after any fill
  // bytes) is one 0xFF; at a marker or past the end, zeros, and the reader
  // stays at the marker for the restart and the walk to meet.
  uint32_t ByteIn() {
    if (scan.atMarker) return 0;
    if (g.pos >= g.len) {
      scan.atMarker = true;
      return 0;
    }
    const uint8_t b = g.s[g.pos];
    if (b != 0xFF) {
      ++g.pos;
      return b;
    }
    std::size_t q = g.pos + 1;
    while (q < g.len && g.s[q] == 0xFF) ++q;
    if (q < g.len && g.s[q] == 0x00) {
      g.pos = q + 1;
      return 0xFF;
    }
    scan.atMarker = true;
    return 0;
  }

  // Decode(S) of T.81 Figure D.20, with the conditional exchanges of
  // Figures D.21 and D.22 and Renorm_d of Figure D.23.
  int Decode(uint8_t& st) {
    const QeEntry& e = kQe[st & 0x7F];
    const int mps = st >> 7;
    const uint32_t qe = e.qe;
    s.a -= qe;
    int d;
    if ((s.c >> 16) < s.a) {
      if (s.a >= 0x8000) return mps;
      // Conditional MPS exchange.
      if (s.a < qe) {
        d = 1 - mps;
        st = static_cast<uint8_t>(e.nextLps | ((mps ^ e.switchMps) << 7));
      } else {
        d = mps;
        st = static_cast<uint8_t>(e.nextMps | (mps << 7));
      }
    } else {
      // Conditional LPS exchange.
      s.c -= s.a << 16;
      if (s.a < qe) {
        d = mps;
        st = static_cast<uint8_t>(e.nextMps | (mps << 7));
      } else {
        d = 1 - mps;
        st = static_cast<uint8_t>(e.nextLps | ((mps ^ e.switchMps) << 7));
      }
      s.a = qe;
    }
    do {
      if (s.ct == 0) {
        s.c += ByteIn() << 8;
        s.ct = 8;
      }
      s.a <<= 1;
      s.c <<= 1;
      --s.ct;
    } while (s.a < 0x8000);
    return d;
  }

  // A decision with the fixed estimate (Qe = 0x5A1D, MPS 0, never adapted):
  // the signs of AC coefficients and the refinement bits. A fresh state of
  // index 0 is that estimate, and its update is dropped.
  int DecodeFixed() {
    uint8_t st = 0;
    return Decode(st);
  }

  // Sz = |V| - 1 once Sz >= 1 is known (T.81 F.1.4.4.1.3, F.1.4.4.2.3): the
  // decisions Sz >= 2, 4, 8 ... at X1, then X2 onwards, and the bits below
  // the top one at M(k) = X(k) + 14. -1 for a magnitude of 2^15 or more.
  int32_t Magnitude(uint8_t* x1, uint8_t* x2) {
    uint8_t* st = x1;
    uint32_t m = 1;
    if (Decode(*st) != 0) {
      m = 2;
      st = x2;
      while (Decode(*st) != 0) {
        m <<= 1;
        if (m == 0x8000) return -1;
        ++st;
      }
    }
    uint32_t v = m;
    st += kMagnitudeOffset;
    while ((m >>= 1) != 0) {
      if (Decode(*st) != 0) v |= m;
    }
    return static_cast<int32_t>(v);
  }

  // One DC difference (T.81 F.1.4.4.1), conditioned on the component's last
  // difference, which it then classifies for the next block (Table F.4).
  bool DcDiff(JpegComponent& c, uint32_t table, int32_t* diff) {
    uint8_t* stats = s.dcStats[table];
    uint8_t* st = stats + c.dcContext;
    if (Decode(st[0]) == 0) {
      c.dcContext = 0;
      *diff = 0;
      return true;
    }
    const int sign = Decode(st[1]);
    uint8_t* sp = st + 2 + sign;
    int32_t sz = 0;
    if (Decode(*sp) != 0) {
      sz = Magnitude(stats + kDcX1, stats + kDcX1 + 1);
      if (sz < 0) return false;
    }
    const uint32_t mag = static_cast<uint32_t>(sz) + 1;
    const uint32_t zeroBound = (1u << g.arithDcL[table]) >> 1;
    const uint32_t largeBound = 1u << g.arithDcU[table];
    if (mag <= zeroBound) {
      c.dcContext = 0;
    } else {
      c.dcContext = (mag > largeBound ? 12 : 4) + 4 * sign;
    }
    *diff = sign != 0 ? -static_cast<int32_t>(mag) : static_cast<int32_t>(mag);
    return true;
  }

  // One nonzero AC coefficient's sign and magnitude at band position k,
  // whose S0 decision (not zero) was just taken at `se` + 1.
  bool AcValue(uint8_t* stats, uint8_t* se, uint32_t k, uint32_t kx, int32_t* value) {
    const int sign = DecodeFixed();
    uint8_t* sp = se + 2;  // SP, SN and X1 share one bin
    int32_t sz = 0;
    if (Decode(*sp) != 0) {
      sz = Magnitude(sp, stats + (k <= kx ? kAcLowX2 : kAcHighX2));
      if (sz < 0) return false;
    }
    const int32_t mag = sz + 1;
    *value = sign != 0 ? -mag : mag;
    return true;
  }

  // The AC coefficients ss..se of one block (sequential, or a progressive
  // first scan with point transform al), T.81 F.1.4.4.2 and G.1.3.2.
  bool AcBand(uint32_t table, int16_t* block, uint32_t ss, uint32_t se, uint32_t al) {
    uint8_t* stats = s.acStats[table];
    const uint32_t kx = g.arithAcK[table];
    for (uint32_t k = ss; k <= se; ++k) {
      uint8_t* st = stats + 3 * (k - 1);
      if (Decode(st[0]) != 0) break;  // end of block
      while (Decode(st[1]) == 0) {
        st += 3;
        if (++k > se) return false;  // zeros past the band
      }
      int32_t v = 0;
      if (!AcValue(stats, st, k, kx, &v)) return false;
      block[kJpegNaturalOrder[k]] = Coef(static_cast<int32_t>(static_cast<uint32_t>(v) << al));
    }
    return true;
  }

  // A progressive AC refinement scan (T.81 G.1.3.3): the end-of-block
  // decision is coded only beyond the last coefficient that earlier scans
  // made nonzero; those take a correction bit, the others may become +-1.
  bool AcRefine(uint32_t table, int16_t* block, uint32_t ss, uint32_t se, uint32_t al) {
    uint8_t* stats = s.acStats[table];
    const int32_t p1 = 1 << al;
    uint32_t eobx = se;
    while (eobx > 0 && block[kJpegNaturalOrder[eobx]] == 0) --eobx;
    for (uint32_t k = ss; k <= se; ++k) {
      uint8_t* st = stats + 3 * (k - 1);
      if (k > eobx && Decode(st[0]) != 0) break;
      for (;;) {
        int16_t* coef = block + kJpegNaturalOrder[k];
        if (*coef != 0) {
          if (Decode(st[2]) != 0) *coef = Coef(*coef + (*coef < 0 ? -p1 : p1));
          break;
        }
        if (Decode(st[1]) != 0) {
          *coef = Coef(DecodeFixed() != 0 ? -p1 : p1);
          break;
        }
        st += 3;
        if (++k > se) return false;
      }
    }
    return true;
  }

  static int16_t Coef(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
};

// Initdec (T.81 Figure D.24): two bytes into the code register; the
// interval is 1.0 (0x10000).
void InitDecoder(JpegGeneral& g, JpegScan& scan) {
  JpegArithState& s = scan.arith;
  Decoder d{g, scan, s};
  s.c = d.ByteIn() << 8;
  s.c <<= 8;
  s.c += d.ByteIn() << 8;
  s.c <<= 8;
  s.a = 0x10000;
  s.ct = 0;
}

// Fresh statistics for the tables the scan uses, and fresh DC contexts.
void ResetStatistics(JpegGeneral& g, JpegScan& scan) {
  const bool progressive = g.frame.progressive;
  for (uint32_t i = 0; i < scan.count; ++i) {
    if (!progressive || (scan.ss == 0 && scan.ah == 0)) {
      std::memset(scan.arith.dcStats[scan.dcTable[i]], 0, 64);
      scan.comp[i]->dcContext = 0;
    }
    if (!progressive || scan.ss != 0) std::memset(scan.arith.acStats[scan.acTable[i]], 0, 256);
  }
}

}  // namespace

void JpegArithmeticStart(JpegGeneral& g, JpegScan& scan) {
  ResetStatistics(g, scan);
  InitDecoder(g, scan);
}

void JpegArithmeticRestart(JpegGeneral& g, JpegScan& scan) {
  ResetStatistics(g, scan);
  InitDecoder(g, scan);
}

bool JpegArithmeticMcu(JpegGeneral& g, JpegScan& scan, int16_t* const* blocks) {
  if (scan.insufficient) return true;  // damaged: the rest of the interval stays zero
  Decoder d{g, scan, scan.arith};
  bool ok = true;
  if (!g.frame.progressive || scan.ss == 0) {
    for (uint32_t b = 0; b < scan.blocksInMcu && ok; ++b) {
      const uint32_t i = scan.mcuComp[b];
      JpegComponent& c = *scan.comp[i];
      int16_t* block = blocks[b];
      if (g.frame.progressive && scan.ah != 0) {
        if (d.DecodeFixed() != 0) block[0] = static_cast<int16_t>(block[0] | (1 << scan.al));
        continue;
      }
      int32_t diff = 0;
      ok = d.DcDiff(c, scan.dcTable[i], &diff);
      if (!ok) break;
      c.dcPred = static_cast<int32_t>(static_cast<uint32_t>(c.dcPred) + static_cast<uint32_t>(diff));
      block[0] = Decoder::Coef(static_cast<int32_t>(static_cast<uint32_t>(c.dcPred) << scan.al));
      if (!g.frame.progressive) ok = d.AcBand(scan.acTable[i], block, 1, 63, 0);
    }
  } else if (scan.ah == 0) {
    ok = d.AcBand(scan.acTable[0], blocks[0], scan.ss, scan.se, scan.al);
  } else {
    ok = d.AcRefine(scan.acTable[0], blocks[0], scan.ss, scan.se, scan.al);
  }
  if (!ok) {
    g.warnings |= LLC_JPEG_WARN_DAMAGED;
    scan.insufficient = true;
  }
  return true;
}

}  // namespace llc
