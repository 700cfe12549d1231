// Test helpers around the peer codec: making streams with its compressor and
// decoding them with its decompressor (islow inverse DCT, no fancy
// upsampling, RGB out), so that the library's decoder can be checked against
// an independent implementation.
#ifndef LLC_IMAGING_JPEG_JPEG_PEER_UTIL_H_
#define LLC_IMAGING_JPEG_JPEG_PEER_UTIL_H_

#include <array>
#include <cstdint>
#include <vector>

namespace llc::testing {

enum class Layout { kGrey, kGrey22, kH1V1, kH2V1, kH2V2 };

struct EncodeOptions {
  Layout layout = Layout::kGrey;
  int width = 8;
  int height = 8;
  int quality = 75;
  bool optimize = false;
  int restartMcus = 0;  // restart interval in MCUs
  int restartRows = 0;  // restart interval in MCU rows
  // Quantisation table slot of each component (-1: the peer's default);
  // a slot above 1 gets its own table (the luma table at a scale of its own).
  int quantSlot[3] = {-1, -1, -1};
};

// A deterministic picture with smooth shapes, edges and some noise.
std::vector<uint8_t> MakePicture(int width, int height, int channels, uint32_t seed);
std::vector<uint8_t> PeerEncode(const EncodeOptions& options, uint32_t seed = 1);
// The peer's output turned into the grey levels the library must produce:
// its grey samples, or (76 R + 150 G + 29 B) >> 8 of its RGB.
std::vector<uint8_t> PeerDecodeGrey(const std::vector<uint8_t>& jpeg, int* width, int* height);

// The stream with `fill` 0xFF fill bytes put before every marker of its scan
// data (the RSTn markers and EOI), as an encoder may write them.
std::vector<uint8_t> WithFillBytes(const std::vector<uint8_t>& jpeg, int fill);

// Streams of every mode and layout for the general entry.
struct StreamOptions {
  int width = 8;
  int height = 8;
  int components = 3;     // 1, 3 or 4
  bool rgb = false;       // 3 components stored as RGB (Adobe transform 0)
  bool ycck = false;      // 4 components stored as YCCK (else CMYK)
  int h[4] = {1, 1, 1, 1};  // sampling factors
  int v[4] = {1, 1, 1, 1};
  int quality = 75;
  bool progressive = false;
  bool arithmetic = false;
  bool separateScans = false;  // sequential, one scan per component
  bool optimize = false;
  int restartMcus = 0;
  int restartRows = 0;
  int quantSlot[3] = {-1, -1, -1};  // as in EncodeOptions
  // Arithmetic conditioning of DC table 0 and AC table 0 (a DAC segment
  // when they differ from T.81's defaults 0, 1 and 5).
  int dcL = 0, dcU = 1, acK = 5;
};
std::vector<uint8_t> PeerEncodeStream(const StreamOptions& options, uint32_t seed = 1);

// The peer's decode (islow, no fancy upsampling, its block smoothing on)
// turned into grey: grey samples; (76 R + 150 G + 29 B) >> 8 of its RGB; of
// its CMYK, R = C x K / 255 and so on first. False when the peer refuses the
// stream; *warnings gets the number of its warnings.
bool PeerDecodeAnyGrey(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* grey, int* width, int* height,
                       int* warnings);

// A grey progressive stream that the peer writes from coefficients given
// directly (its transcoding path): widthBlocks x heightBlocks blocks with
// random DC values in [-dcRange, dcRange] and, with probability 1/7, random
// AC values in [-acRange, acRange]; quantiser q00 for the DC and qAc for
// every AC coefficient; the scan script as {Ss, Se, Ah, Al} per scan;
// Huffman or arithmetic coding.
struct CoefficientStream {
  int widthBlocks = 8;
  int heightBlocks = 8;
  int q00 = 8;
  int qAc = 8;
  int dcRange = 100;
  int acRange = 5;
  bool arithmetic = false;
  std::vector<std::array<int, 4>> scans;
  // Blocks given instead of random ones (natural order), repeated over the
  // picture when fewer.
  std::vector<std::array<int16_t, 64>> blocks;
};
std::vector<uint8_t> PeerEncodeCoefficients(const CoefficientStream& options, uint32_t seed);

// The stream cut after `scans` whole scans and `fraction` of the next
// one's entropy-coded data; with no fraction, right after the last whole
// scan's data (before the next scan's tables and header).
std::vector<uint8_t> CutAfterScans(const std::vector<uint8_t>& jpeg, int scans, double fraction);

}  // namespace llc::testing

#endif  // LLC_IMAGING_JPEG_JPEG_PEER_UTIL_H_
