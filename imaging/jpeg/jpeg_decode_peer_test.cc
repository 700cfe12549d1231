// D_JpegDecode against the peer codec: streams it makes in every mode and
// layout (sequential, progressive, arithmetic; sampling factors 1 to 4;
// separate scans; grey, YCbCr, RGB, CMYK, YCCK; restarts) decode to the
// grey levels its decoder gives, byte for byte; so do cut streams, with the
// warnings report saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/test_hooks.h"
#include "imaging/jpeg/jpeg_peer_util.h"
#include "llc/jpeg.h"

namespace llc::testing {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

std::string Describe(const StreamOptions& o) {
  std::string s = std::to_string(o.components) + "c" + (o.rgb ? " rgb" : "") + (o.ycck ? " ycck" : "") + " " +
                  std::to_string(o.width) + "x" + std::to_string(o.height) + " q" + std::to_string(o.quality);
  for (int c = 0; c < o.components; ++c) s += " " + std::to_string(o.h[c]) + "x" + std::to_string(o.v[c]);
  if (o.progressive) s += " progressive";
  if (o.arithmetic) s += " arithmetic";
  if (o.separateScans) s += " separate";
  if (o.restartMcus != 0) s += " rst" + std::to_string(o.restartMcus);
  if (o.dcL != 0 || o.dcU != 1 || o.acK != 5) {
    s += " L" + std::to_string(o.dcL) + " U" + std::to_string(o.dcU) + " Kx" + std::to_string(o.acK);
  }
  return s;
}

// Decodes with D_JpegDecode; the picture's rows (width bytes each).
uint32_t Decode(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* px, uint32_t* warnings, int* w, int* h,
                uint64_t maxPixels = 0) {
  LLCJpegDecodeOptions options;
  std::memset(&options, 0, sizeof options);
  options.size = sizeof options;
  options.maxPixels = maxPixels;
  uint8_t* bmp = reinterpret_cast<uint8_t*>(uintptr_t{0x1234});
  uint32_t rc = D_JpegDecode(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &options, &bmp);
  *warnings = options.warnings;
  px->clear();
  if (rc != 0) {
    EXPECT_EQ(bmp, reinterpret_cast<uint8_t*>(uintptr_t{0x1234}));
    return rc;
  }
  *w = static_cast<int>(Le32(bmp + 18));
  *h = -static_cast<int32_t>(Le32(bmp + 22));
  const size_t stride = (static_cast<size_t>(*w) + 3) & ~size_t{3};
  for (int y = 0; y < *h; ++y) px->insert(px->end(), bmp + 1078 + y * stride, bmp + 1078 + y * stride + *w);
  D_JpegFreeDib(bmp);
  return rc;
}

void ExpectSameAsPeer(const std::vector<uint8_t>& jpeg, bool expectWarnings = false) {
  std::vector<uint8_t> want, got;
  int pw = 0, ph = 0, peerWarnings = 0;
  ASSERT_TRUE(PeerDecodeAnyGrey(jpeg, &want, &pw, &ph, &peerWarnings)) << "the peer refuses the stream";
  int w = 0, h = 0;
  uint32_t warnings = 0;
  ASSERT_EQ(Decode(jpeg, &got, &warnings, &w, &h), 0u);
  ASSERT_EQ(w, pw);
  ASSERT_EQ(h, ph);
  ASSERT_EQ(got.size(), want.size());
  int bad = 0;
  for (size_t i = 0; i < got.size() && bad < 5; ++i) {
    if (got[i] != want[i]) {
      ++bad;
      ADD_FAILURE() << "pixel (" << i % w << "," << i / w << "): " << int(got[i]) << " != " << int(want[i]);
    }
  }
  EXPECT_EQ(warnings != 0, peerWarnings != 0) << "warnings " << warnings << ", the peer's " << peerWarnings;
  EXPECT_EQ(warnings != 0, expectWarnings) << "warnings " << warnings;
}

StreamOptions Colour(int w, int h, int h0, int v0, int h1 = 1, int v1 = 1, int h2 = 1, int v2 = 1) {
  StreamOptions o;
  o.width = w;
  o.height = h;
  o.h[0] = h0;
  o.v[0] = v0;
  o.h[1] = h1;
  o.v[1] = v1;
  o.h[2] = h2;
  o.v[2] = v2;
  return o;
}

// Every sampling layout the peer writes: the usual ones, 4:4:0, 4:1:1,
// 4:1:0, factors of 3 and 4, chroma sampled finer than luma.
std::vector<StreamOptions> Layouts() {
  std::vector<StreamOptions> out;
  const int f[][6] = {{1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1}, {1, 2, 1, 1, 1, 1},
                      {4, 1, 1, 1, 1, 1}, {4, 2, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1}, {1, 3, 1, 1, 1, 1},
                      {2, 2, 2, 1, 1, 2}, {1, 1, 2, 2, 1, 1}, {4, 1, 2, 1, 1, 1}, {3, 2, 1, 1, 1, 1},
                      {1, 4, 1, 2, 1, 1}};
  for (auto& s : f) out.push_back(Colour(53, 37, s[0], s[1], s[2], s[3], s[4], s[5]));
  return out;
}

TEST(JpegDecodePeer, SequentialSamplingLayouts) {
  uint32_t seed = 1;
  for (StreamOptions o : Layouts()) {
    for (auto& size : std::vector<std::pair<int, int>>{{53, 37}, {1, 1}, {17, 33}, {96, 8}}) {
      o.width = size.first;
      o.height = size.second;
      SCOPED_TRACE(Describe(o));
      ExpectSameAsPeer(PeerEncodeStream(o, seed++));
    }
  }
}

TEST(JpegDecodePeer, ColourSpaces) {
  uint32_t seed = 50;
  std::vector<StreamOptions> cases;
  StreamOptions grey;
  grey.components = 1;
  grey.width = 45;
  grey.height = 29;
  cases.push_back(grey);
  StreamOptions rgb = Colour(45, 29, 1, 1);
  rgb.rgb = true;
  cases.push_back(rgb);
  rgb.h[0] = 2;  // RGB with its first component sampled 2x1
  cases.push_back(rgb);
  StreamOptions cmyk = Colour(45, 29, 1, 1);
  cmyk.components = 4;
  cases.push_back(cmyk);
  cmyk.ycck = true;
  cases.push_back(cmyk);
  cmyk.h[0] = cmyk.v[0] = cmyk.h[3] = cmyk.v[3] = 2;  // YCCK sampled as 4:2:0 with full K
  cases.push_back(cmyk);
  for (StreamOptions& o : cases) {
    for (int q : {30, 95}) {
      o.quality = q;
      SCOPED_TRACE(Describe(o));
      ExpectSameAsPeer(PeerEncodeStream(o, seed++));
    }
  }
}

TEST(JpegDecodePeer, SeparateScansAndRestarts) {
  uint32_t seed = 100;
  for (StreamOptions o : Layouts()) {
    for (int rst : {0, 1, 5}) {
      for (bool separate : {false, true}) {
        if (rst == 0 && !separate) continue;
        o.restartMcus = rst;
        o.separateScans = separate;
        o.optimize = rst == 5;
        SCOPED_TRACE(Describe(o));
        ExpectSameAsPeer(PeerEncodeStream(o, seed++));
      }
    }
  }
}

TEST(JpegDecodePeer, Progressive) {
  uint32_t seed = 200;
  std::vector<StreamOptions> cases = Layouts();
  StreamOptions grey;
  grey.components = 1;
  grey.width = 61;
  grey.height = 43;
  cases.push_back(grey);
  StreamOptions cmyk = Colour(45, 29, 1, 1);
  cmyk.components = 4;
  cases.push_back(cmyk);
  for (StreamOptions& o : cases) {
    for (int rst : {0, 3}) {
      o.progressive = true;
      o.restartMcus = rst;
      o.quality = rst == 0 ? 85 : 50;
      SCOPED_TRACE(Describe(o));
      ExpectSameAsPeer(PeerEncodeStream(o, seed++));
    }
  }
}

// The codes of the stream's segments up to its first scan.
std::vector<uint8_t> SegmentCodes(const std::vector<uint8_t>& s) {
  std::vector<uint8_t> codes;
  for (size_t p = 2; p + 4 <= s.size() && s[p] == 0xFF; p += 2 + (s[p + 2] << 8 | s[p + 3])) {
    codes.push_back(s[p + 1]);
    if (s[p + 1] == 0xDA) break;
  }
  return codes;
}

// A peer-made arithmetic stream (checked to be one: SOF9 or SOF10, with the
// DAC segment the peer always writes) against the peer.
void ExpectArithmeticSameAsPeer(const StreamOptions& o, uint32_t seed) {
  SCOPED_TRACE(Describe(o));
  const std::vector<uint8_t> s = PeerEncodeStream(o, seed);
  const std::vector<uint8_t> codes = SegmentCodes(s);
  auto has = [&](uint8_t c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
  ASSERT_TRUE(has(o.progressive ? 0xCA : 0xC9));
  ASSERT_TRUE(has(0xCC));
  ExpectSameAsPeer(s);
}

// Arithmetic coding (SOF9, SOF10): every sampling layout, sequential in one
// scan and in separate scans, with and without restarts, and progressive;
// grey, RGB and CMYK; conditioning other than the defaults (DAC).
TEST(JpegDecodePeer, Arithmetic) {
  uint32_t seed = 400;
  for (StreamOptions o : Layouts()) {
    o.arithmetic = true;
    for (auto& size : std::vector<std::pair<int, int>>{{53, 37}, {1, 1}, {96, 8}}) {
      o.width = size.first;
      o.height = size.second;
      ExpectArithmeticSameAsPeer(o, seed++);
    }
    o.width = 53;
    o.height = 37;
    for (int rst : {0, 1, 5}) {
      for (bool separate : {false, true}) {
        if (rst == 0 && !separate) continue;
        o.restartMcus = rst;
        o.separateScans = separate;
        ExpectArithmeticSameAsPeer(o, seed++);
      }
    }
    o.separateScans = false;
    for (int rst : {0, 3}) {
      o.progressive = true;
      o.restartMcus = rst;
      o.quality = rst == 0 ? 85 : 50;
      ExpectArithmeticSameAsPeer(o, seed++);
    }
  }
  // Grey, RGB and YCCK sampled 2x2 with full K.
  for (int space = 0; space < 3; ++space) {
    StreamOptions o = Colour(45 + 16 * (space == 0), 29 + 14 * (space == 0), space == 2 ? 2 : 1, space == 2 ? 2 : 1);
    o.components = space == 0 ? 1 : space == 1 ? 3 : 4;
    o.rgb = space == 1;
    o.ycck = space == 2;
    o.arithmetic = true;
    for (bool progressive : {false, true}) {
      for (int q : {30, 95}) {
        o.progressive = progressive;
        o.quality = q;
        o.restartMcus = q == 30 ? 2 : 0;
        ExpectArithmeticSameAsPeer(o, seed++);
      }
    }
  }
  // Conditioning: DC bounds (L, U) and the AC split Kx of table 0.
  const int conditioning[][3] = {{0, 0, 1}, {1, 3, 20}, {2, 5, 63}, {4, 15, 2}};
  for (auto& k : conditioning) {
    for (bool progressive : {false, true}) {
      StreamOptions o = Colour(77, 45, 2, 2);
      o.arithmetic = true;
      o.progressive = progressive;
      o.quality = 90;
      o.dcL = k[0];
      o.dcU = k[1];
      o.acK = k[2];
      ExpectArithmeticSameAsPeer(o, seed++);
    }
  }
}

// Fill bytes before every marker, and restart markers that are damaged:
// renumbered (one ahead, one behind, far off) or missing. The damaged ones
// are resynchronised as the peer does, with the same pixels. Huffman and
// arithmetic coding, sequential and progressive.
TEST(JpegDecodePeer, FillBytesAndDamagedRestartMarkers) {
  uint32_t seed = 250;
  for (int mode = 0; mode < 6; ++mode) {
    for (int layout : {0, 1, 4}) {
      const bool progressive = mode % 2 == 1;
      StreamOptions o = Layouts()[static_cast<size_t>(layout)];
      o.width = 77;
      o.height = 45;
      o.progressive = progressive;
      o.arithmetic = mode >= 2;
      o.restartMcus = mode >= 4 ? 1 : 2;
      const std::vector<uint8_t> s = PeerEncodeStream(o, seed++);
      SCOPED_TRACE(Describe(o));
      ExpectSameAsPeer(WithFillBytes(s, 2));
      // The fourth restart marker of the stream.
      size_t at = 0;
      for (size_t p = 0, n = 0; p + 1 < s.size(); ++p) {
        if (s[p] == 0xFF && s[p + 1] >= 0xD0 && s[p + 1] <= 0xD7 && ++n == 4) {
          at = p;
          break;
        }
      }
      ASSERT_NE(at, 0u);
      // Arithmetic coding: where the marker is left in place for a later
      // restart, the MCU after it is decoded from the zero bytes taken in at
      // a marker, into coefficients far out of range: samples of the peer's
      // 16-bit transform (its words wrap) in 4:4:4.
      auto expect = [&](const std::vector<uint8_t>& d) { ExpectSameAsPeer(d, true); };
      for (int change : {1, -1, 4}) {
        std::vector<uint8_t> d = s;
        d[at + 1] = static_cast<uint8_t>(0xD0 + ((d[at + 1] - 0xD0 + change) & 7));
        SCOPED_TRACE("marker moved by " + std::to_string(change));
        expect(d);
      }
      std::vector<uint8_t> missing = s;
      missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(at), missing.begin() + static_cast<std::ptrdiff_t>(at) + 2);
      SCOPED_TRACE("marker missing");
      expect(missing);
    }
  }
}

// Motion-JPEG frames leave their Huffman tables out: the standard tables of
// T.81 Annex K.3 are taken, as the peer takes them.
TEST(JpegDecodePeer, StreamsWithoutHuffmanTables) {
  uint32_t seed = 280;
  for (int layout : {0, 1, 2}) {
    StreamOptions o = Layouts()[static_cast<size_t>(layout)];
    o.width = 64;
    o.height = 48;
    o.components = layout == 2 ? 1 : 3;
    std::vector<uint8_t> s = PeerEncodeStream(o, seed++);
    for (size_t p = 2; p + 4 <= s.size() && s[p + 1] != 0xDA;) {
      const size_t length = 2 + (s[p + 2] << 8 | s[p + 3]);
      if (s[p + 1] == 0xC4) {
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(p), s.begin() + static_cast<std::ptrdiff_t>(p + length));
      } else {
        p += length;
      }
    }
    SCOPED_TRACE(Describe(o) + " without DHT");
    ExpectSameAsPeer(s);
  }
}

// Streams of three layouts (one with restarts) cut at `percents` of their
// length, each given to `check`.
template <typename Check>
void ForCutStreams(bool progressive, uint32_t seed, std::initializer_list<int> percents, Check check,
                   bool arithmetic = false) {
  for (int layout : {0, 1, 4}) {
    StreamOptions o = Layouts()[static_cast<size_t>(layout)];
    o.width = 120;
    o.height = 88;
    o.progressive = progressive;
    o.arithmetic = arithmetic;
    o.restartMcus = layout == 4 ? 4 : 0;
    const std::vector<uint8_t> whole = PeerEncodeStream(o, seed++);
    for (int percent : percents) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * percent / 100));
      SCOPED_TRACE(Describe(o) + " cut at " + std::to_string(percent) + "%");
      check(cut);
    }
  }
}

// Sequential pictures large enough that most blocks are read through the
// window of plain scan data (refilled many times, with many stuffed bytes at
// quality 100, handing over near each marker). Whole, with and without
// restart intervals, the first decode alone (a damaged picture is decoded a
// second time, which would hide a fault of the first) gives the peer's
// pixels with no warning, and so does a cut stream as the caller gets it.
// Then the fast path against the general reader alone, on the first decode
// of cut streams, fill bytes, flipped bits, a stray marker and bytes of no
// segment before EOI: the same result, warnings and pixels.
TEST(JpegDecodePeer, LargeSequentialStreams) {
  uint32_t seed = 900;
  for (int layout : {0, 1, 2}) {
    for (int quality : {75, 100}) {
      for (int restart : {0, 37}) {
        StreamOptions o = Layouts()[static_cast<size_t>(layout)];
        o.width = 480;
        o.height = 328;
        o.quality = quality;
        o.restartMcus = restart;
        const std::vector<uint8_t> s = PeerEncodeStream(o, seed++);
        SCOPED_TRACE(Describe(o));
        std::vector<std::vector<uint8_t>> variants;
        for (int permille : {213, 500, 877}) {
          variants.emplace_back(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() * permille / 1000));
          SCOPED_TRACE("cut at " + std::to_string(permille) + " per mille");
          ExpectSameAsPeer(variants.back(), true);
        }
        JpegAllowSecondDecode(false);
        ExpectSameAsPeer(s);
        variants.push_back(WithFillBytes(s, 2));
        std::vector<uint8_t> v = s;
        for (size_t at : {s.size() / 3, s.size() / 2 + 77, s.size() * 4 / 5}) v[at] ^= 0x10;
        variants.push_back(v);
        v = s;
        v[s.size() / 2] = 0xFF;
        v[s.size() / 2 + 1] = 0xD3;
        variants.push_back(v);
        v = s;
        v.insert(v.end() - 2, {0x12, 0x34, 0x56});
        variants.push_back(v);
        for (size_t i = 0; i < variants.size(); ++i) {
          std::vector<uint8_t> px[2];
          uint32_t rc[2], warnings[2];
          int w = 0, h = 0;
          for (int own = 0; own < 2; ++own) {
            JpegAllowFastReader(own == 0);
            rc[own] = Decode(variants[i], &px[own], &warnings[own], &w, &h);
          }
          JpegAllowFastReader(true);
          EXPECT_EQ(rc[0], rc[1]) << "variant " << i;
          EXPECT_EQ(warnings[0], warnings[1]) << "variant " << i;
          EXPECT_TRUE(px[0] == px[1]) << "variant " << i;
        }
        JpegAllowSecondDecode(true);
      }
    }
  }
}

// A stream cut short: the peer's picture (its zeros for the missing data),
// with a warning.
TEST(JpegDecodePeer, CutStreams) {
  ForCutStreams(false, 300, {35, 60, 90}, [](const std::vector<uint8_t>& cut) { ExpectSameAsPeer(cut, true); });
}

// An arithmetic stream cut short decodes with a warning, and gives the
// peer's picture. Past the end both decoders go on decoding the zero bytes
// that T.81 supplies, which gives coefficients no encoder makes (DC values
// far out of range): there the transform saturates, as the peer's does.
TEST(JpegDecodePeer, CutArithmeticStreams) {
  ForCutStreams(false, 340, {35, 60, 90}, [](const std::vector<uint8_t>& cut) { ExpectSameAsPeer(cut, true); }, true);
}

// A progressive stream cut short: the blocks whose coefficients are
// incomplete are smoothed from the DC values around them, as the peer does
// it (with its -nosmooth too). Streams written by the peer from random
// coefficients, so that every smoothed coefficient shows, cut after each
// scan and inside each: DC only (the wide kernel, which smooths the DC too),
// DC with its low bits to come, the five lowest coefficients missing or with
// bits to come, rows past the end of a scan's data, and the picture edges
// (one and two blocks wide or high); an arithmetic-coded stream, whose rows
// past a scan's damaged data keep the scan's state.
TEST(JpegDecodePeer, CutProgressiveStreamsSmoothedAsPeer) {
  using Script = std::vector<std::array<int, 4>>;
  const Script plain = {{0, 0, 0, 0}, {1, 63, 0, 0}};
  const Script approx = {{0, 0, 0, 1}, {1, 5, 0, 2}, {6, 63, 0, 2}, {1, 63, 2, 1}, {0, 0, 1, 0}, {1, 63, 1, 0}};
  const Script highFirst = {{0, 0, 0, 0}, {6, 63, 0, 0}, {1, 5, 0, 1}, {1, 5, 1, 0}};
  struct Case {
    int width, height, q00, qAc;
    Script scans;
    bool arithmetic;
  } cases[] = {
      {9, 7, 8, 8, plain, false}, {9, 7, 16, 4, approx, false}, {9, 7, 2, 3, approx, false},
      {9, 7, 8, 2, highFirst, false}, {2, 3, 8, 8, plain, false}, {2, 1, 4, 8, approx, false},
      {1, 1, 8, 8, plain, false}, {3, 2, 8, 5, approx, false}, {9, 9, 8, 8, approx, true},
  };
  uint32_t seed = 400;
  for (const Case& c : cases) {
    CoefficientStream o;
    o.widthBlocks = c.width;
    o.heightBlocks = c.height;
    o.q00 = c.q00;
    o.qAc = c.qAc;
    o.dcRange = 900 / c.q00 / 8;
    o.scans = c.scans;
    o.arithmetic = c.arithmetic;
    const std::vector<uint8_t> whole = PeerEncodeCoefficients(o, seed++);
    ASSERT_FALSE(whole.empty());
    ExpectSameAsPeer(whole);
    for (int scans = 0; scans < static_cast<int>(c.scans.size()); ++scans) {
      for (double fraction : {0.0, 0.3, 0.7}) {
        if (scans == 0 && fraction == 0.0) continue;  // no scan at all
        SCOPED_TRACE(std::string(c.arithmetic ? "arithmetic, " : "") + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " blocks, q " +
                     std::to_string(c.q00) + "/" + std::to_string(c.qAc) + ", cut after " + std::to_string(scans) +
                     " scans and " + std::to_string(fraction) + " of the next");
        ExpectSameAsPeer(CutAfterScans(whole, scans, fraction), true);
      }
    }
  }
}

// Peer-made colour progressive streams cut short (4:4:4, 4:2:0 and 4:1:1
// with restarts), the smoothing across components included, and the
// transform saturating on coefficients decoded from the padding past the
// cut: the peer's picture, with a warning.
TEST(JpegDecodePeer, CutProgressiveStreams) {
  auto same = [](const std::vector<uint8_t>& cut) { ExpectSameAsPeer(cut, true); };
  ForCutStreams(true, 320, {20, 35, 60, 90}, same);
  // Arithmetic coding (the peer refuses these streams cut at 20%).
  ForCutStreams(true, 360, {35, 60, 90}, same, true);
}

// Blocks with only a DC far out of the sample range (a large quantiser
// times a large DC: a legal stream, though no encoder makes one from a
// picture): the peer's levels, which saturate where a range-limit table
// would wrap. Whole streams, so no smoothing.
TEST(JpegDecodePeer, FlatBlocksOutOfRange) {
  for (int q00 : {255, 37, 9}) {
    CoefficientStream o;
    o.widthBlocks = 9;
    o.heightBlocks = 7;
    o.q00 = q00;
    o.qAc = 1;
    o.dcRange = 1000;
    o.acRange = 0;
    o.scans = {{0, 0, 0, 0}, {1, 63, 0, 0}};
    SCOPED_TRACE("DC quantiser " + std::to_string(q00));
    ExpectSameAsPeer(PeerEncodeCoefficients(o, static_cast<uint32_t>(q00)));
  }
}

// Whole, legal streams that no encoder writes from a picture: large
// quantisers with large AC coefficients, whose samples lie far outside the
// sample range and whose dequantised values and sums overflow 16 bits. The
// peer's levels, block by block: its 16-bit transform saturates and wraps
// where a range-limit table would wrap otherwise. Sequential (decoded row
// by row) and progressive, Huffman and arithmetic coding (which carries
// coefficients beyond the ten bits of the default Huffman tables).
TEST(JpegDecodePeer, WholeStreamsFarOutOfRange) {
  const struct {
    int q00, qAc, dcRange, acRange;
    bool progressive, arithmetic;
  } cases[] = {
      {8, 255, 100, 20, false, false},   // samples beyond the range-limit table's reach
      {16, 255, 60, 1000, false, false},  // products beyond 16 bits
      {1, 40, 1000, 700, true, false},
      {255, 3, 100, 30000, false, true},  // coefficients of 15 bits
      {2, 97, 16000, 5000, true, true},
  };
  for (const auto& c : cases) {
    CoefficientStream o;
    o.widthBlocks = 12;
    o.heightBlocks = 10;
    o.q00 = c.q00;
    o.qAc = c.qAc;
    o.dcRange = c.dcRange;
    o.acRange = c.acRange;
    o.arithmetic = c.arithmetic;
    o.scans = {{0, 63, 0, 0}};
    if (c.progressive) o.scans = {{0, 0, 0, 0}, {1, 5, 0, 0}, {6, 63, 0, 0}};
    SCOPED_TRACE("quantisers " + std::to_string(c.q00) + "/" + std::to_string(c.qAc) + ", AC up to " +
                 std::to_string(c.acRange) + (c.progressive ? ", progressive" : "") +
                 (c.arithmetic ? ", arithmetic" : ""));
    const std::vector<uint8_t> s = PeerEncodeCoefficients(o, static_cast<uint32_t>(c.qAc + c.acRange));
    ASSERT_FALSE(s.empty());
    ExpectSameAsPeer(s);
  }
}

// The 16-bit transform's first pass is skipped for a block with no
// coefficient in rows 1 to 7, as the peer decides it: on the coefficients,
// not on their dequantised 16-bit words (a step of 256 takes a coefficient
// of 256 to a word of 0). A 16-bit table, whose blocks with a large DC take
// that transform in whole pictures too.
TEST(JpegDecodePeer, SixteenBitWordsOfChosenBlocks) {
  CoefficientStream o;
  o.widthBlocks = 4;
  o.heightBlocks = 2;
  o.q00 = 256;
  o.qAc = 256;
  o.scans = {{0, 63, 0, 0}};
  o.blocks.resize(8);
  for (size_t b = 0; b < o.blocks.size(); ++b) {
    std::array<int16_t, 64>& k = o.blocks[b];
    k.fill(0);
    k[0] = static_cast<int16_t>(70 + 9 * b);  // a dequantised DC of 17920 or more: x 4 wraps in 16 bits
    if (b % 4 == 1) k[8] = 256;               // a word of 0 in row 1
    if (b % 4 == 2) k[8] = 256, k[1] = 3;
    if (b % 4 == 3) k[16] = -512, k[2] = 1;
  }
  ExpectSameAsPeer(PeerEncodeCoefficients(o, 1));
}

// A single sequential scan is decoded row by row; when the stream turns out
// damaged or cut further on, the rows before that point must still get the
// peer's saturating transform, which their coefficients (far out of range,
// though read without a fault) need.
TEST(JpegDecodePeer, RowsBeforeALaterCutTakeTheDamagedPicturesTransform) {
  const struct {
    int qAc, acRange;
    double cut;
  } cases[] = {{2, 300, 0.7}, {4, 200, 0.5}, {8, 150, 0.9}};
  for (const auto& c : cases) {
    CoefficientStream o;
    o.widthBlocks = 11;
    o.heightBlocks = 9;
    o.q00 = 8;
    o.qAc = c.qAc;
    o.dcRange = 120;
    o.acRange = c.acRange;
    o.scans = {{0, 63, 0, 0}};
    SCOPED_TRACE("AC quantiser " + std::to_string(c.qAc) + ", cut at " + std::to_string(c.cut));
    ExpectSameAsPeer(CutAfterScans(PeerEncodeCoefficients(o, static_cast<uint32_t>(c.qAc)), 0, c.cut), true);
  }
}

TEST(JpegDecodePeer, PixelLimitBeforeAllocating) {
  StreamOptions o = Colour(100, 50, 2, 2);
  const std::vector<uint8_t> s = PeerEncodeStream(o, 7);
  std::vector<uint8_t> px;
  uint32_t warnings = 0;
  int w = 0, h = 0;
  EXPECT_EQ(Decode(s, &px, &warnings, &w, &h, 4999), LLC_JPEG_TOO_LARGE);
  EXPECT_EQ(Decode(s, &px, &warnings, &w, &h, 5000), 0u);
  // A 16384 x 16384 frame in a few bytes: refused under the default limit.
  std::vector<uint8_t> big = PeerEncodeStream(Colour(8, 8, 1, 1), 8);
  for (size_t p = 2; p + 9 < big.size(); p += 2 + (big[p + 2] << 8 | big[p + 3])) {
    if (big[p + 1] == 0xC0) {
      big[p + 5] = 0x40;
      big[p + 6] = 0x00;
      big[p + 7] = 0x40;
      big[p + 8] = 0x00;
      break;
    }
  }
  EXPECT_EQ(Decode(big, &px, &warnings, &w, &h), LLC_JPEG_TOO_LARGE);
}

}  // namespace
}  // namespace llc::testing
