// The general decoder's marker walk, scan set-up and driver, and the entries
// of D_JpegDecode and D_JpegDescribe (imaging/jpeg/entries.h). Segments are read as libjpeg-turbo
// reads them: SOI first; tables (four slots each, 8- or 16-bit quantisation
// tables) and the restart interval may change between scans; JFIF (APP0) and
// Adobe (APP14) markers choose the colour space; bytes that belong to no
// segment are passed over with a warning.
#include "imaging/jpeg/frame.h"

#include <cstddef>
#include <cstring>

#include "base/test_hooks.h"
#include "imaging/jpeg/colour.h"
#include "imaging/jpeg/entries.h"
#include "port/port.h"

namespace llc {

const uint8_t kJpegNaturalOrder[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDqt = 0xDB, kDht = 0xC4, kDac = 0xCC, kDri = 0xDD;

uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

bool IsSof(uint8_t c) { return c >= 0xC0 && c <= 0xCF && c != kDht && c != kDac && c != 0xC8; }

// The refusal a frame's coding process or layout earns from this decoder.
uint32_t Refusal(const JpegFrame& f) {
  switch (f.sof) {
    case 0xC3: case 0xCB: return LLC_JPEG_REFUSE_LOSSLESS;
    case 0xC5: case 0xC6: case 0xC7: case 0xCD: case 0xCE: case 0xCF: return LLC_JPEG_REFUSE_HIERARCHICAL;
    default: break;
  }
  if (f.precision != 8) return LLC_JPEG_REFUSE_PRECISION;
  if (f.count != 1 && f.count != 3 && f.count != 4) return LLC_JPEG_REFUSE_COLOUR;
  if (f.width == 0 || f.height == 0) return LLC_JPEG_REFUSE_SIZE;
  for (uint32_t c = 0; c < f.count; ++c) {
    const JpegComponent& k = f.comp[c];
    if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4) return LLC_JPEG_REFUSE_SAMPLING;
    if (f.count > 1 && (f.hmax % k.h != 0 || f.vmax % k.v != 0)) return LLC_JPEG_REFUSE_SAMPLING;
  }
  return LLC_JPEG_REFUSE_NONE;
}

// The colour space libjpeg-turbo takes: for three components a JFIF marker
// means YCbCr, else the Adobe transform (0 RGB, otherwise YCbCr), else the
// identifiers 'R', 'G', 'B' mean RGB; four components are CMYK unless an
// Adobe marker's transform says YCCK.
uint32_t ColourSpace(const JpegGeneral& g) {
  const JpegFrame& f = g.frame;
  if (f.count == 1) return LLC_JPEG_COLOUR_GREY;
  if (f.count == 3) {
    if (g.jfif) return LLC_JPEG_COLOUR_YCBCR;
    if (g.adobeTransform >= 0) return g.adobeTransform == 0 ? LLC_JPEG_COLOUR_RGB : LLC_JPEG_COLOUR_YCBCR;
    if (f.comp[0].id == 'R' && f.comp[1].id == 'G' && f.comp[2].id == 'B') return LLC_JPEG_COLOUR_RGB;
    return LLC_JPEG_COLOUR_YCBCR;
  }
  if (f.count == 4) {
    if (g.adobeTransform >= 0) return g.adobeTransform == 0 ? LLC_JPEG_COLOUR_CMYK : LLC_JPEG_COLOUR_YCCK;
    return LLC_JPEG_COLOUR_CMYK;
  }
  return LLC_JPEG_COLOUR_UNKNOWN;
}

// The walk's next marker from `pos`: bytes other than 0xFF are passed over
// (extraneous data), then fill bytes. False at the end of the bytes.
bool NextMarker(JpegGeneral& g, uint8_t* code) {
  std::size_t p = g.pos;
  bool extraneous = false;
  for (;;) {
    while (p < g.len && g.s[p] != 0xFF) {
      ++p;
      extraneous = true;
    }
    while (p < g.len && g.s[p] == 0xFF) ++p;
    if (p >= g.len) {
      g.pos = g.len;
      if (extraneous) g.warnings |= LLC_JPEG_WARN_EXTRANEOUS;
      return false;
    }
    if (g.s[p] != 0x00) break;
    ++p;  // a stuffed 0xFF 0x00 outside a scan: more extraneous data
    extraneous = true;
  }
  if (extraneous) g.warnings |= LLC_JPEG_WARN_EXTRANEOUS;
  *code = g.s[p];
  g.pos = p + 1;
  return true;
}

uint32_t ReadFrame(JpegGeneral& g, uint8_t code, const uint8_t* d, uint32_t n) {
  JpegFrame& f = g.frame;
  if (f.sof != 0) return kJpegBadStream;  // one frame per stream
  if (n < 6) return kJpegBadStream;
  f.sof = code;
  f.precision = d[0];
  f.height = Be16(d + 1);
  f.width = Be16(d + 3);
  f.count = d[5];
  if (f.count == 0 || f.count > 4 || n < 6 + 3 * f.count) {
    // Kept for the description; never decoded.
    if (f.count > 4 && n >= 6 + 3 * 4) f.count = 5;
    return f.count == 5 ? kJpegOk : kJpegBadStream;
  }
  f.hmax = f.vmax = 1;
  for (uint32_t c = 0; c < f.count; ++c) {
    JpegComponent& k = f.comp[c];
    k.id = d[6 + 3 * c];
    k.h = d[7 + 3 * c] >> 4;
    k.v = d[7 + 3 * c] & 15;
    k.tq = d[8 + 3 * c];
    if (k.h > f.hmax) f.hmax = k.h;
    if (k.v > f.vmax) f.vmax = k.v;
  }
  f.progressive = code == 0xC2 || code == 0xCA;
  f.arithmetic = code >= 0xC9;
  return kJpegOk;
}

uint32_t ReadQuant(JpegGeneral& g, const uint8_t* d, uint32_t n) {
  uint32_t i = 0;
  while (i < n) {
    const uint32_t pq = d[i] >> 4, tq = d[i] & 15;
    const uint32_t size = pq == 0 ? 64 : 128;
    if (pq > 1 || tq > 3 || i + 1 + size > n) return kJpegBadStream;
    for (int k = 0; k < 64; ++k) {
      const uint8_t* v = d + i + 1 + (pq == 0 ? k : 2 * k);
      g.quant[tq][kJpegZigzag[k]] = static_cast<uint16_t>(pq == 0 ? v[0] : Be16(v));
    }
    g.quantDefined |= 1u << tq;
    i += 1 + size;
  }
  return kJpegOk;
}

uint32_t ReadHuffman(JpegGeneral& g, const uint8_t* d, uint32_t n) {
  uint32_t i = 0;
  while (i < n) {
    if (i + 17 > n) return kJpegBadStream;
    const uint32_t tc = d[i] >> 4, th = d[i] & 15;
    if (tc > 1 || th > 3) return kJpegBadStream;
    uint32_t sum = 0;
    for (int l = 1; l <= 16; ++l) sum += d[i + l];
    if (sum > 256 || i + 17 + sum > n || !JpegHuffCountsValid(d + i)) return kJpegBadStream;
    JpegHuffTable& t = tc == 0 ? g.dcTables[th] : g.acTables[th];
    t.bits[0] = 0;
    for (int l = 1; l <= 16; ++l) t.bits[l] = d[i + l];
    std::memset(t.values, 0, sizeof t.values);
    std::memcpy(t.values, d + i + 17, sum);
    if (tc == 0) {
      // DC categories above 15 cannot be decoded (libjpeg-turbo refuses them too).
      for (uint32_t v = 0; v < sum; ++v) {
        if (t.values[v] > 15) return kJpegBadStream;
      }
      g.dcDefined |= 1u << th;
    } else {
      g.acDefined |= 1u << th;
    }
    i += 17 + sum;
  }
  return kJpegOk;
}

uint32_t ReadArithConditioning(JpegGeneral& g, const uint8_t* d, uint32_t n) {
  for (uint32_t i = 0; i + 2 <= n; i += 2) {
    const uint32_t tc = d[i] >> 4, tb = d[i] & 15;
    if (tc > 1 || tb > 3) return kJpegBadStream;
    if (tc == 0) {
      const uint8_t l = d[i + 1] & 15, u = d[i + 1] >> 4;
      if (l > u) return kJpegBadStream;
      g.arithDcL[tb] = l;
      g.arithDcU[tb] = u;
    } else {
      if (d[i + 1] < 1 || d[i + 1] > 63) return kJpegBadStream;
      g.arithAcK[tb] = d[i + 1];
    }
  }
  return kJpegOk;
}

void ReadApp(JpegGeneral& g, uint8_t code, const uint8_t* d, uint32_t n) {
  if (code == 0xE0 && n >= 14 && std::memcmp(d, "JFIF\0", 5) == 0) g.jfif = true;
  if (code == 0xEE && n >= 12 && std::memcmp(d, "Adobe", 5) == 0) g.adobeTransform = d[11];
}

// Segments up to the next SOS (true: *sos set) or EOI or the end of the
// bytes (false). A segment that cannot be read rejects the stream.
uint32_t WalkToScan(JpegGeneral& g, bool* sos) {
  *sos = false;
  for (;;) {
    uint8_t code = 0;
    if (!NextMarker(g, &code)) {
      g.warnings |= LLC_JPEG_WARN_ENDED_EARLY;
      g.ended = true;
      return kJpegOk;
    }
    if (code == kEoi) {
      g.ended = true;
      return kJpegOk;
    }
    if (code == kSoi) return kJpegBadStream;  // a second SOI
    if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) continue;  // no segment
    if (g.pos + 2 > g.len) {
      g.pos = g.len;
      continue;  // the end of the bytes: taken above
    }
    const uint32_t length = Be16(g.s + g.pos);
    if (length < 2 || g.pos + length > g.len) {
      if (!g.scanned) return kJpegBadStream;
      g.pos = g.len;  // a segment cut by the end, after the picture began
      continue;
    }
    const uint8_t* d = g.s + g.pos + 2;
    const uint32_t n = length - 2;
    g.pos += length;
    uint32_t rc = kJpegOk;
    if (IsSof(code)) {
      rc = ReadFrame(g, code, d, n);
    } else if (code == kDht) {
      rc = ReadHuffman(g, d, n);
    } else if (code == kDqt) {
      rc = ReadQuant(g, d, n);
    } else if (code == kDac) {
      rc = ReadArithConditioning(g, d, n);
    } else if (code == kDri) {
      if (n < 2) return kJpegBadStream;
      g.restartInterval = Be16(d);
    } else if (code >= 0xE0 && code <= 0xEF) {
      ReadApp(g, code, d, n);
    } else if (code == kSos) {
      g.pos -= length;  // the scan header is read by the scan set-up
      *sos = true;
      return kJpegOk;
    } else if (code < 0xC0) {
      return kJpegBadStream;  // reserved codes
    }
    if (rc != kJpegOk) return rc;
  }
}

void Geometry(JpegFrame& f) {
  // The smoothing works in MCU rows of the sampling as written.
  for (uint32_t c = 0; c < f.count; ++c) f.comp[c].smoothV = f.comp[c].v;
  f.smoothRows = (f.height + 8 * f.vmax - 1) / (8 * f.vmax);
  if (f.count == 1) f.comp[0].h = f.comp[0].v = f.hmax = f.vmax = 1;  // one component: blocks in raster order
  f.mcusX = (f.width + 8 * f.hmax - 1) / (8 * f.hmax);
  f.mcusY = (f.height + 8 * f.vmax - 1) / (8 * f.vmax);
  for (uint32_t c = 0; c < f.count; ++c) {
    JpegComponent& k = f.comp[c];
    const uint32_t w = (f.width * k.h + f.hmax - 1) / f.hmax;
    const uint32_t h = (f.height * k.v + f.vmax - 1) / f.vmax;
    k.widthBlocks = (w + 7) / 8;
    k.heightBlocks = (h + 7) / 8;
    k.storeWide = f.mcusX * k.h;
    k.storeHigh = f.mcusY * k.v;
  }
}

uint64_t CoefBytes(const JpegComponent& k, uint32_t rows) { return uint64_t{k.storeWide} * rows * 128; }

// Coefficient storage: one MCU row per component, or the whole image.
uint32_t AllocateCoefficients(JpegGeneral& g) {
  JpegFrame& f = g.frame;
  for (uint32_t c = 0; c < f.count; ++c) {
    JpegComponent& k = f.comp[c];
    k.storedRows = g.wholeImage ? k.storeHigh : k.v;
    const uint64_t bytes = CoefBytes(k, k.storedRows);
    if (bytes > 0xFFFF0000u) return kJpegNoMemory;  // beyond what the pool hands out
    k.coef = static_cast<int16_t*>(JpegPoolAlloc(g.base, static_cast<uint32_t>(bytes)));
    if (k.coef == nullptr) return kJpegNoMemory;
    std::memset(k.scanBits, -1, sizeof k.scanBits);
    std::memset(k.priorBits, -1, sizeof k.priorBits);
  }
  if (!f.progressive && !f.arithmetic) {
    g.wideAc = static_cast<int32_t*>(JpegPoolAlloc(g.base, 4 * (1u << kJpegFastAcBits) * sizeof(int32_t)));
    if (g.wideAc == nullptr) return kJpegNoMemory;
  }
  return kJpegOk;
}

inline int16_t* BlockAt(JpegComponent& k, uint32_t row, uint32_t col) {
  return k.coef + (std::size_t{row % k.storedRows} * k.storeWide + col) * 64;
}

// Reads the SOS segment at g.pos and sets the scan up.
uint32_t StartScan(JpegGeneral& g, JpegScan& scan) {
  JpegFrame& f = g.frame;
  const uint32_t length = Be16(g.s + g.pos);
  const uint8_t* d = g.s + g.pos + 2;
  const uint32_t n = length - 2;
  g.pos += length;
  std::memset(&scan, 0, sizeof scan);
  g.base.fast.prefix = 0;  // no window of an earlier scan
  if (n < 1 || d[0] < 1 || d[0] > 4 || n < 4 + 2u * d[0]) return kJpegBadStream;
  scan.count = d[0];
  for (uint32_t i = 0; i < scan.count; ++i) {
    JpegComponent* k = nullptr;
    for (uint32_t c = 0; c < f.count; ++c) {
      if (f.comp[c].id == d[1 + 2 * i]) k = &f.comp[c];
    }
    if (k == nullptr) return kJpegBadStream;
    for (uint32_t j = 0; j < i; ++j) {
      if (scan.comp[j] == k) return kJpegBadStream;
    }
    scan.comp[i] = k;
    scan.dcTable[i] = d[2 + 2 * i] >> 4;
    scan.acTable[i] = d[2 + 2 * i] & 15;
    if (scan.dcTable[i] > 3 || scan.acTable[i] > 3) return kJpegBadStream;
  }
  const uint8_t* t = d + 1 + 2 * scan.count;
  scan.ss = t[0];
  scan.se = t[1];
  scan.ah = t[2] >> 4;
  scan.al = t[2] & 15;
  if (f.progressive) {
    const bool dc = scan.ss == 0;
    if (scan.se < scan.ss || scan.se > 63 || (dc && scan.se != 0) || (!dc && scan.count != 1) || scan.ah > 13 ||
        scan.al > 13) {
      return kJpegBadStream;
    }
  } else {
    scan.ss = 0;
    scan.se = 63;
    scan.ah = scan.al = 0;
  }
  // Tables the scan uses must be defined; quantisation tables are latched
  // at a component's first scan.
  const bool needDc = !f.progressive || scan.ss == 0;
  const bool needAc = !f.progressive || scan.ss != 0;
  for (uint32_t i = 0; i < scan.count; ++i) {
    JpegComponent& k = *scan.comp[i];
    if (!f.arithmetic) {
      // Tables 0 and 1 that the stream left out are the standard ones.
      const uint32_t dc = scan.dcTable[i], ac = scan.acTable[i];
      if (needDc && scan.ah == 0 && (g.dcDefined >> dc & 1) == 0) {
        if (!JpegDefaultHuffmanTable(0, dc, &g.dcTables[dc])) return kJpegBadStream;
        g.dcDefined |= 1u << dc;
      }
      if (needAc && (g.acDefined >> ac & 1) == 0) {
        if (!JpegDefaultHuffmanTable(1, ac, &g.acTables[ac])) return kJpegBadStream;
        g.acDefined |= 1u << ac;
      }
    }
    if (!k.quantLatched) {
      if (k.tq > 3 || (g.quantDefined >> k.tq & 1) == 0) return kJpegBadStream;
      std::memcpy(k.quant, g.quant[k.tq], sizeof k.quant);
      k.quantLatched = true;
    }
    k.dcPred = 0;
    // What the scans begun so far bring, for the smoothing.
    if (f.progressive) {
      std::memcpy(k.priorBits, k.scanBits, sizeof k.priorBits);
      for (uint32_t c = scan.ss; c <= scan.se && c < 10; ++c) k.scanBits[c] = static_cast<int8_t>(scan.al);
    }
  }
  if (!f.arithmetic) {
    for (uint32_t i = 0; i < scan.count; ++i) {
      JpegMakeDerivedTable(g.dcTables[scan.dcTable[i]], &g.dcDerived[scan.dcTable[i]]);
      const uint32_t ac = scan.acTable[i];
      JpegMakeDerivedTable(g.acTables[ac], &g.acDerived[ac]);
      if (g.wideAc != nullptr) {
        int32_t* wide = g.wideAc + ac * (1u << kJpegFastAcBits);
        JpegMakeWideAcTable(g.acDerived[ac], wide);
        g.acDerived[ac].fastAcWide = wide;
      }
    }
  }
  // The MCU: one block of the component when the scan has one, else each
  // component's h x v blocks in order.
  if (scan.count == 1) {
    scan.blocksInMcu = 1;
    scan.mcusX = scan.comp[0]->widthBlocks;
    scan.mcusY = scan.comp[0]->heightBlocks;
  } else {
    for (uint32_t i = 0; i < scan.count; ++i) {
      const JpegComponent& k = *scan.comp[i];
      for (uint32_t y = 0; y < k.v; ++y) {
        for (uint32_t x = 0; x < k.h; ++x) {
          if (scan.blocksInMcu >= 10) return kJpegBadStream;
          scan.mcuComp[scan.blocksInMcu] = static_cast<uint8_t>(i);
          scan.mcuX[scan.blocksInMcu] = static_cast<uint8_t>(x);
          scan.mcuY[scan.blocksInMcu] = static_cast<uint8_t>(y);
          ++scan.blocksInMcu;
        }
      }
    }
    scan.mcusX = f.mcusX;
    scan.mcusY = f.mcusY;
  }
  g.reachedRows = UINT32_MAX;
  scan.restartsToGo = g.restartInterval;
  if (f.arithmetic) JpegArithmeticStart(g, scan);
  g.scanned = true;
  return kJpegOk;
}

// The end of a restart interval: the rest of the byte is dropped and the
// RSTn marker taken. A marker that is not the one expected is handled as
// libjpeg-turbo resynchronises: a restart marker one or two ahead, or any
// other marker, stays for the data to meet; one behind is passed over.
void Restart(JpegGeneral& g, JpegScan& scan) {
  scan.bitBuf = 0;
  scan.bitCount = 0;
  bool left = true;  // a marker (or the end) still stands before the data
  for (;;) {
    if (!scan.atMarker) {
      // Not met yet: bytes up to the next marker.
      std::size_t p = g.pos;
      while (p < g.len && g.s[p] != 0xFF) ++p;
      if (p != g.pos) g.warnings |= LLC_JPEG_WARN_EXTRANEOUS;
      g.pos = p;
    }
    std::size_t p = g.pos;
    while (p < g.len && g.s[p] == 0xFF) ++p;
    if (p >= g.len) break;  // the end of the bytes: the data meets it
    const uint8_t code = g.s[p];
    const uint8_t expected = static_cast<uint8_t>(0xD0 + scan.nextRestart);
    if (code == expected) {
      g.pos = p + 1;
      left = false;
      break;
    }
    g.warnings |= LLC_JPEG_WARN_DAMAGED;
    const bool restart = code >= 0xD0 && code <= 0xD7;
    const uint32_t ahead = (code - 0xD0u - scan.nextRestart) & 7;
    if (code < 0xC0) {
      g.pos = p + 1;  // not a marker at all: look further
      scan.atMarker = false;
      continue;
    }
    if (!restart || ahead == 1 || ahead == 2) break;  // stays where it is
    g.pos = p + 1;
    if (ahead == 6 || ahead == 7) {
      scan.atMarker = false;  // behind: passed over, look further
      continue;
    }
    left = false;
    break;  // any other restart marker: taken as the expected one
  }
  scan.atMarker = false;
  // With a marker still in front, the new interval has no data either: an
  // interval already short of data keeps its zero MCUs going (as
  // libjpeg-turbo does, which keeps its flag until a marker is taken).
  if (!left) scan.insufficient = false;
  scan.eobRun = 0;
  for (uint32_t i = 0; i < scan.count; ++i) scan.comp[i]->dcPred = 0;
  scan.nextRestart = (scan.nextRestart + 1) & 7;
  scan.restartsToGo = g.restartInterval;
  if (g.frame.arithmetic) JpegArithmeticRestart(g, scan);
}

// Counts an MCU against the restart interval, taking the restart first
// when the last interval has ended.
inline void CountMcu(JpegGeneral& g, JpegScan& scan) {
  if (g.restartInterval != 0) {
    if (scan.restartsToGo == 0) Restart(g, scan);
    --scan.restartsToGo;
  }
}

bool DecodeMcu(JpegGeneral& g, JpegScan& scan, int16_t* const* blocks) {
  CountMcu(g, scan);
  return g.frame.arithmetic ? JpegArithmeticMcu(g, scan, blocks) : JpegHuffmanMcu(g, scan, blocks);
}

// MCU row `row` of a frame's only scan (sequential, Huffman-coded) straight
// into the sample lines: each MCU's blocks are decoded into 32-bit
// coefficients and transformed at once, then the row is written. The same
// samples as through the coefficient rows, without storing them.
void DecodeMcuRowStraight(JpegGeneral& g, JpegScan& scan, const JpegColourOut& out, uint32_t row) {
  alignas(32) int32_t coef[10][64];
  int32_t* blocks[10];
  uint32_t component[10];
  for (uint32_t b = 0; b < scan.blocksInMcu; ++b) {
    blocks[b] = coef[b];
    component[b] = static_cast<uint32_t>(scan.comp[scan.mcuComp[b]] - g.frame.comp);
  }
  for (uint32_t x = 0; x < scan.mcusX; ++x) {
    std::memset(coef, 0, scan.blocksInMcu * sizeof coef[0]);
    CountMcu(g, scan);
    JpegHuffmanSequentialMcu(g, scan, blocks);
    for (uint32_t b = 0; b < scan.blocksInMcu; ++b) {
      const JpegComponent& k = g.frame.comp[component[b]];
      const uint32_t bx = scan.count == 1 ? x : x * k.h + scan.mcuX[b];
      JpegColourBlock(g, out, component[b], coef[b], row, scan.mcuY[b], bx);
    }
  }
  JpegColourWrite(g, out, row);
}

// The smoothing of an unfinished picture goes by where the latest scan's
// data ran out, as the reference decoder has it: in the MCU rows (v block
// rows of each component) that the data reached, or at least began, every
// component has what the scans begun bring; past them, what it had before
// its own latest scan. A DC scan (which all encoders send first) reaches
// every row, and so does an arithmetic-coded scan, whose decoder takes zero
// bytes past the end of its data. Called at the start of block row `row` of
// a one-component AC scan.
void NoteRowReached(JpegGeneral& g, const JpegScan& scan, uint32_t row) {
  if (!g.frame.progressive || g.frame.arithmetic || scan.ss == 0 || !scan.insufficient ||
      g.reachedRows != UINT32_MAX) {
    return;
  }
  const uint32_t v = scan.comp[0]->smoothV;
  g.reachedRows = (row + v - 1) / v;
}

// MCU row `row` of the scan. In the row-by-row mode its blocks are cleared
// first (they hold the previous row).
void DecodeMcuRow(JpegGeneral& g, JpegScan& scan, uint32_t row) {
  int16_t* blocks[10];
  if (scan.count == 1) {
    JpegComponent& k = *scan.comp[0];
    NoteRowReached(g, scan, row);
    for (uint32_t x = 0; x < scan.mcusX; ++x) {
      blocks[0] = BlockAt(k, row, x);
      if (!g.wholeImage) std::memset(blocks[0], 0, 128);
      DecodeMcu(g, scan, blocks);
    }
    return;
  }
  if (!g.wholeImage) {
    for (uint32_t i = 0; i < scan.count; ++i) {
      JpegComponent& k = *scan.comp[i];
      std::memset(k.coef, 0, static_cast<std::size_t>(CoefBytes(k, k.storedRows)));
    }
  }
  for (uint32_t x = 0; x < scan.mcusX; ++x) {
    for (uint32_t b = 0; b < scan.blocksInMcu; ++b) {
      JpegComponent& k = *scan.comp[scan.mcuComp[b]];
      blocks[b] = BlockAt(k, row * k.v + scan.mcuY[b], x * k.h + scan.mcuX[b]);
    }
    DecodeMcu(g, scan, blocks);
  }
}

// After a scan's last MCU: the reader's position goes back to the walk.
void EndScan(JpegGeneral& g, JpegScan& scan) {
  (void)scan;
  if (g.pos > g.len) g.pos = g.len;
}

uint32_t CheckFrame(JpegGeneral& g) {
  JpegFrame& f = g.frame;
  if (f.sof == 0 || Refusal(f) != LLC_JPEG_REFUSE_NONE) return kJpegBadStream;
  if (f.count == 1 && f.comp[0].h == 0) return kJpegBadStream;
  uint64_t limit = LLC_JPEG_DEFAULT_MAX_PIXELS;
  if (g.options != nullptr && g.options->maxPixels != 0) limit = g.options->maxPixels;
  const uint64_t pixels = uint64_t{f.width} * f.height;
  const uint64_t bitmap = uint64_t{(f.width + 3) & ~3u} * f.height + kBmpHeaderBytes;
  if (pixels > limit || bitmap > 0xFFFFFFFFu) return LLC_JPEG_TOO_LARGE;
  return kJpegOk;
}

}  // namespace

uint32_t JpegDecodeGeneral(JpegGeneral& g, const uint8_t* stream, std::size_t length) {
  g.s = stream;
  g.len = length;
  g.base.stream = stream;
  g.base.length = length;
  if (length < 2 || stream[0] != 0xFF || stream[1] != kSoi) return kJpegBadStream;
  g.pos = 2;
  bool sos = false;
  uint32_t rc = WalkToScan(g, &sos);
  if (rc != kJpegOk) return rc;
  if (!sos) return kJpegBadStream;  // no picture before the end
  rc = CheckFrame(g);
  if (rc != kJpegOk) return rc;
  JpegFrame& f = g.frame;
  Geometry(f);
  g.colourSpace = ColourSpace(g);

  // The first scan is the only one when the frame is sequential and the
  // scan holds every component: then one MCU row is kept at a time. The
  // walk stops at the SOS segment's length, so its Ns is two bytes on.
  JpegScan scan;
  g.wholeImage = g.keepWhole || f.progressive || g.pos + 3 > g.len || g.s[g.pos + 2] != f.count;
  rc = AllocateCoefficients(g);
  if (rc == kJpegOk) rc = JpegBuildRangeLimit(g.base) == kJpegOk ? kJpegOk : kJpegNoMemory;
  JpegColourOut out;
  if (rc == kJpegOk) rc = JpegColourSetup(g, &out);
  if (rc == kJpegOk) {
    g.base.width = f.width;
    g.base.height = f.height;
    rc = JpegCreateBitmap(g.base);
  }
  if (rc != kJpegOk) return rc;

  if (!g.wholeImage) {
    if (StartScan(g, scan) != kJpegOk) {
      // A scan header that cannot be read: the picture has no data, as when
      // a later scan of a kept coefficient image is damaged.
      g.warnings |= LLC_JPEG_WARN_DAMAGED;
      JpegColourTables(g, out);
      for (uint32_t r = 0; r < f.mcusY; ++r) JpegColourRow(g, out, r);
      return kJpegOk;
    }
    JpegColourTables(g, out);
    for (uint32_t r = 0; r < f.mcusY; ++r) {
      if (!f.arithmetic) {
        DecodeMcuRowStraight(g, scan, out, r);
        continue;
      }
      DecodeMcuRow(g, scan, r);
      JpegColourRow(g, out, r);
    }
    EndScan(g, scan);
    // The rest of the stream: segments up to EOI, read for their warnings
    // (one that cannot be read is damage, as after a scan of a kept image).
    while (!g.ended) {
      rc = WalkToScan(g, &sos);
      if (rc != kJpegOk) g.warnings |= LLC_JPEG_WARN_DAMAGED;
      if (rc != kJpegOk || !sos) break;
      const uint32_t length2 = Be16(g.s + g.pos);
      g.pos += length2;  // a scan the frame has no room for: its data is passed over
    }
    return kJpegOk;
  }
  for (;;) {
    rc = StartScan(g, scan);
    if (rc != kJpegOk) {
      // A damaged later scan ends the picture with what came before.
      g.warnings |= LLC_JPEG_WARN_DAMAGED;
      break;
    }
    for (uint32_t r = 0; r < scan.mcusY; ++r) DecodeMcuRow(g, scan, r);
    EndScan(g, scan);
    rc = WalkToScan(g, &sos);
    if (rc != kJpegOk) {
      g.warnings |= LLC_JPEG_WARN_DAMAGED;
      break;
    }
    if (!sos) break;
  }
  JpegSmoothPrepare(g);
  JpegColourTables(g, out);
  for (uint32_t r = 0; r < f.mcusY; ++r) JpegColourRow(g, out, r);
  return kJpegOk;
}

JpegGeneral* JpegGeneralNew() {
  void* mem = port::PagesAlloc(sizeof(JpegGeneral));  // zero-filled
  if (mem == nullptr) return nullptr;
  JpegGeneral* g = static_cast<JpegGeneral*>(mem);
  g->adobeTransform = -1;
  for (int t = 0; t < 4; ++t) {
    g->arithDcU[t] = 1;  // T.81's default conditioning: L = 0, U = 1, Kx = 5
    g->arithAcK[t] = 5;
  }
  return g;
}

void JpegGeneralDelete(JpegGeneral* g) {
  JpegFreeBitmap(g->base);
  JpegPoolRelease(g->base);
  port::PagesFree(g, sizeof(JpegGeneral));
}

uint32_t JpegDescribeFrame(const uint8_t* stream, std::size_t length, LLCJpegFrameInfo* info) {
  JpegGeneral* g = JpegGeneralNew();
  if (g == nullptr) return kJpegNoMemory;
  g->s = stream;
  g->len = length;
  uint32_t rc = kJpegBadStream;
  if (length >= 2 && stream[0] == 0xFF && stream[1] == kSoi) {
    g->pos = 2;
    bool sos = false;
    WalkToScan(*g, &sos);
    if (g->frame.sof != 0) rc = kJpegOk;
  }
  if (rc == kJpegOk) {
    const JpegFrame& f = g->frame;
    const uint32_t size = info->size;
    LLCJpegFrameInfo out;
    std::memset(&out, 0, sizeof out);
    out.size = size;
    out.marker = f.sof;
    out.precision = f.precision;
    out.width = f.width;
    out.height = f.height;
    out.components = f.count;
    out.colourSpace = ColourSpace(*g);
    out.adobeTransform = g->adobeTransform;
    out.jfif = g->jfif ? 1 : 0;
    out.restartInterval = g->restartInterval;
    out.refused = Refusal(f);
    for (uint32_t c = 0; c < 4 && c < f.count; ++c) {
      out.id[c] = f.comp[c].id;
      out.h[c] = f.comp[c].h;
      out.v[c] = f.comp[c].v;
      out.tq[c] = f.comp[c].tq;
    }
    std::memcpy(info, &out, size < sizeof out ? size : sizeof out);
  }
  JpegGeneralDelete(g);
  return rc;
}

namespace {

struct GuardedGeneral {
  JpegGeneral* g;
  const uint8_t* stream;
  std::size_t length;
  uint32_t result;
};

// Cleared by tests that look at the row-by-row decode of a damaged picture.
constinit TestSwitch<bool, true> g_secondDecode;

int RunGeneral(void* arg) {
  GuardedGeneral* call = static_cast<GuardedGeneral*>(arg);
  call->result = JpegDecodeGeneral(*call->g, call->stream, call->length);
  // A single scan decoded row by row has its rows reconstructed as they
  // come, before a later warning can choose the transform of a damaged
  // picture for them: such a picture is decoded again with its coefficient
  // image kept, as every other damaged picture is, so that it gets the
  // same samples. Whole pictures are decoded once.
  if (call->result == kJpegOk && call->g->warnings != 0 && !call->g->wholeImage && g_secondDecode.Get()) {
    JpegGeneral* again = JpegGeneralNew();
    if (again == nullptr) {
      call->result = kJpegNoMemory;
      return 0;
    }
    again->options = call->g->options;
    again->keepWhole = true;
    JpegGeneralDelete(call->g);
    call->g = again;  // before the decode: a fault in it leaves this one to release
    call->result = JpegDecodeGeneral(*again, call->stream, call->length);
  }
  return 0;
}

}  // namespace

#if LLC_TEST_HOOKS
void testing::JpegAllowSecondDecode(bool allow) { g_secondDecode.Set(allow); }
#endif

uint32_t JpegDecodeGeneralGuarded(const uint8_t* stream, uint32_t length, LLCJpegDecodeOptions* options,
                                  uint8_t** bitmap) {
  if (options != nullptr) options->warnings = 0;
  JpegGeneral* g = JpegGeneralNew();
  if (g == nullptr) return kJpegNoMemory;
  g->options = options;
  GuardedGeneral call{g, stream, length, kJpegBadStream};
  int ignored = 0;
  uint32_t rc = kJpegBadStream;
  // A fault inside the decode (there should be none: every read is bounded
  // by the length) ends it with 1208; the call's memory goes back below.
  if (port::RunGuarded(RunGeneral, &call, &ignored) == 0) rc = call.result;
  g = call.g;  // the second decode's, when there was one
  if (options != nullptr) options->warnings = g->warnings;
  if (rc == kJpegOk) {
    *bitmap = g->base.bitmap;
    g->base.bitmap = nullptr;  // the caller's now
  }
  JpegGeneralDelete(g);
  return rc;
}

static_assert(sizeof(LLCJpegDecodeOptions) == 24 && offsetof(LLCJpegDecodeOptions, maxPixels) == 8 &&
                  offsetof(LLCJpegDecodeOptions, warnings) == 16,
              "LLCJpegDecodeOptions: one layout on every target");
static_assert(sizeof(LLCJpegFrameInfo) == 60 && offsetof(LLCJpegFrameInfo, id) == 44,
              "LLCJpegFrameInfo: eleven 32-bit words, then four arrays of four bytes");

}  // namespace llc
