// Hand-made JPEG streams for the tests: segment by segment, with a bit
// writer for scan data, so that each test states exactly the bytes it feeds
// the decoder.
#ifndef LLC_IMAGING_JPEG_JPEG_STREAM_BUILDER_H_
#define LLC_IMAGING_JPEG_JPEG_STREAM_BUILDER_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace llc::testing {

struct HuffTableDef {
  uint8_t classAndId;          // Tc << 4 | Th
  std::vector<uint8_t> counts;  // codes of length 1, 2, ... (up to 16)
  std::vector<uint8_t> symbols;
};

class StreamBuilder {
 public:
  StreamBuilder& Byte(uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  StreamBuilder& Bytes(std::initializer_list<uint8_t> bs) {
    bytes_.insert(bytes_.end(), bs);
    return *this;
  }
  StreamBuilder& Marker(uint8_t code) { return Bytes({0xFF, code}); }
  StreamBuilder& Soi() { return Marker(0xD8); }
  StreamBuilder& Eoi() { return Marker(0xD9); }
  // A segment with its length field.
  StreamBuilder& Segment(uint8_t code, const std::vector<uint8_t>& body) {
    Marker(code);
    uint32_t n = static_cast<uint32_t>(body.size()) + 2;
    Byte(static_cast<uint8_t>(n >> 8)).Byte(static_cast<uint8_t>(n));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  // DQT with tables (Pq/Tq byte, then 64 copies of `step`).
  StreamBuilder& Dqt(std::initializer_list<uint8_t> ids, uint8_t step = 1) {
    std::vector<uint8_t> body;
    for (uint8_t id : ids) {
      body.push_back(id);
      body.insert(body.end(), 64, step);
    }
    return Segment(0xDB, body);
  }
  StreamBuilder& Sof(uint32_t width, uint32_t height, uint8_t components, uint8_t sampling,
                     uint8_t code = 0xC0) {
    std::vector<uint8_t> body = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                                 static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), components};
    for (uint8_t c = 0; c < components; ++c) {
      body.insert(body.end(), {static_cast<uint8_t>(c + 1), c == 0 ? sampling : uint8_t{0x11}, c == 0 ? uint8_t{0} : uint8_t{1}});
    }
    return Segment(code, body);
  }
  StreamBuilder& Dht(const std::vector<HuffTableDef>& tables) {
    std::vector<uint8_t> body;
    for (const HuffTableDef& t : tables) {
      body.push_back(t.classAndId);
      for (int l = 0; l < 16; ++l) body.push_back(l < static_cast<int>(t.counts.size()) ? t.counts[l] : 0);
      body.insert(body.end(), t.symbols.begin(), t.symbols.end());
    }
    return Segment(0xC4, body);
  }
  StreamBuilder& Dri(uint32_t mcus) {
    return Segment(0xDD, {static_cast<uint8_t>(mcus >> 8), static_cast<uint8_t>(mcus)});
  }
  StreamBuilder& Sos(uint8_t components) {
    std::vector<uint8_t> body = {components};
    for (uint8_t c = 0; c < components; ++c) {
      body.push_back(static_cast<uint8_t>(c + 1));
      body.push_back(c == 0 ? 0x00 : 0x11);
    }
    body.insert(body.end(), {0, 63, 0});
    return Segment(0xDA, body);
  }
  // Scan bits, written most significant first; Flush pads with 1 bits and
  // stuffs 0xFF data bytes.
  StreamBuilder& Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((value >> i) & 1);
      if (++accBits_ == 8) EmitAcc();
    }
    return *this;
  }
  StreamBuilder& Flush() {
    while (accBits_ != 0) Bits(1, 1);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void EmitAcc() {
    bytes_.push_back(static_cast<uint8_t>(acc_));
    if ((acc_ & 0xFF) == 0xFF) bytes_.push_back(0);
    acc_ = 0;
    accBits_ = 0;
  }
  std::vector<uint8_t> bytes_;
  uint32_t acc_ = 0;
  int accBits_ = 0;
};

// Tables used by most tests. DC: "0" = category 0, "10" = category 4,
// "110" = category 10. AC: "0" = end of block, "10" = 0xF1 (run 15, size 1),
// "110" = 0x01.
inline std::vector<HuffTableDef> SimpleTables(bool both = true) {
  std::vector<HuffTableDef> t = {{0x00, {1, 1, 1}, {0, 4, 10}}, {0x10, {1, 1, 1}, {0x00, 0xF1, 0x01}}};
  if (both) {
    t.push_back({0x01, {1, 1, 1}, {0, 4, 10}});
    t.push_back({0x11, {1, 1, 1}, {0x00, 0xF1, 0x01}});
  }
  return t;
}

// A grey frame whose blocks are all "DC 0, end of block".
inline StreamBuilder FlatGrey(uint32_t width, uint32_t height, uint8_t sampling = 0x11) {
  StreamBuilder b;
  b.Soi().Dqt({0}).Sof(width, height, 1, sampling).Dht(SimpleTables(false)).Sos(1);
  uint32_t blocks = (width + 7) / 8 * ((height + 7) / 8);
  for (uint32_t i = 0; i < blocks; ++i) b.Bits(0b00, 2);
  b.Flush().Eoi();
  return b;
}

}  // namespace llc::testing

#endif  // LLC_IMAGING_JPEG_JPEG_STREAM_BUILDER_H_
