// The peer codec wrapped for the tests and the benchmark.
#include "imaging/jpeg/jpeg_peer_util.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace llc::testing {

std::vector<uint8_t> MakePicture(int width, int height, int channels, uint32_t seed) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
  uint32_t state = seed * 2654435761u + 12345u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        double v = 128 + 80 * std::sin((x + 7 * c) * 0.045 + seed) * std::cos((y - 5 * c) * 0.033);
        if (((x / 23) + (y / 17) + c) % 5 == 0) v = 255 - v / 2;  // hard edges
        v += static_cast<int>((state >> 24) % 25) - 12;           // noise
        out[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return out;
}

// The stream with `fill` 0xFF fill bytes put before every marker of the scan
// data (the RSTn markers and EOI), as an encoder may write them.
std::vector<uint8_t> WithFillBytes(const std::vector<uint8_t>& jpeg, int fill) {
  size_t p = 2;  // after SOI
  while (p + 4 <= jpeg.size() && jpeg[p + 1] != 0xDA) p += 2 + (jpeg[p + 2] << 8 | jpeg[p + 3]);
  p += 2 + (jpeg[p + 2] << 8 | jpeg[p + 3]);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(p));
  for (; p < jpeg.size(); ++p) {
    if (jpeg[p] == 0xFF && p + 1 < jpeg.size() && jpeg[p + 1] != 0x00) out.insert(out.end(), fill, 0xFF);
    out.push_back(jpeg[p]);
  }
  return out;
}

std::vector<uint8_t> PeerEncode(const EncodeOptions& o, uint32_t seed) {
  StreamOptions so;
  const bool grey = o.layout == Layout::kGrey || o.layout == Layout::kGrey22;
  so.components = grey ? 1 : 3;
  so.width = o.width;
  so.height = o.height;
  so.quality = o.quality;
  so.optimize = o.optimize;
  so.restartMcus = o.restartMcus;
  so.restartRows = o.restartRows;
  if (o.layout == Layout::kGrey22 || o.layout == Layout::kH2V2) so.h[0] = so.v[0] = 2;
  if (o.layout == Layout::kH2V1) so.h[0] = 2;
  for (int c = 0; c < 3; ++c) so.quantSlot[c] = o.quantSlot[c];
  return PeerEncodeStream(so, seed);
}

std::vector<uint8_t> PeerDecodeGrey(const std::vector<uint8_t>& jpeg, int* width, int* height) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.num_components == 1;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  const int channels = cinfo.output_components;
  std::vector<uint8_t> row(static_cast<size_t>(*width) * channels);
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(*width) * *height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    for (int x = 0; x < *width; ++x) {
      if (grey) {
        out.push_back(row[x]);
      } else {
        unsigned r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
        out.push_back(static_cast<uint8_t>((76 * r + 150 * g + 29 * b) >> 8));
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

std::vector<uint8_t> PeerEncodeStream(const StreamOptions& o, uint32_t seed) {
  const int channels = o.components;
  std::vector<uint8_t> picture = MakePicture(o.width, o.height, channels, seed);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(o.width);
  cinfo.image_height = static_cast<JDIMENSION>(o.height);
  cinfo.input_components = channels;
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  if (channels == 3 && o.rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
  if (channels == 4) jpeg_set_colorspace(&cinfo, o.ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = o.optimize ? TRUE : FALSE;
  cinfo.restart_interval = static_cast<unsigned int>(o.restartMcus);
  cinfo.restart_in_rows = o.restartRows;
  cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
  cinfo.arith_dc_L[0] = static_cast<UINT8>(o.dcL);
  cinfo.arith_dc_U[0] = static_cast<UINT8>(o.dcU);
  cinfo.arith_ac_K[0] = static_cast<UINT8>(o.acK);
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = o.h[c];
    cinfo.comp_info[c].v_samp_factor = o.v[c];
    const int slot = c < 3 ? o.quantSlot[c] : -1;
    if (slot < 0) continue;
    if (slot > 1) {
      // Tables of their own in slots 2 and 3, unlike those of 0 and 1.
      static const unsigned int kBasic[64] = {
          16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57,
          69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64,
          81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
      jpeg_add_quant_table(&cinfo, slot, kBasic, 40 + 35 * slot, TRUE);
    }
    cinfo.comp_info[c].quant_tbl_no = slot;
  }
  std::vector<jpeg_scan_info> scans(static_cast<size_t>(channels));
  if (o.progressive) {
    jpeg_simple_progression(&cinfo);
  } else if (o.separateScans) {
    for (int c = 0; c < channels; ++c) {
      scans[c].comps_in_scan = 1;
      scans[c].component_index[0] = channels - 1 - c;  // a different order from the frame's
      scans[c].Ss = 0;
      scans[c].Se = 63;
      scans[c].Ah = scans[c].Al = 0;
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = channels;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const int stride = o.width * channels;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = picture.data() + static_cast<size_t>(cinfo.next_scanline) * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

namespace {

struct PeerError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void PeerErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<PeerError*>(cinfo->err)->jump, 1); }
// Warnings counted (as the default handler does) but not printed.
void PeerQuiet(j_common_ptr cinfo, int level) {
  if (level < 0) ++cinfo->err->num_warnings;
}
void PeerQuietOutput(j_common_ptr) {}

}  // namespace

bool PeerDecodeAnyGrey(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* grey, int* width, int* height,
                       int* warnings) {
  jpeg_decompress_struct cinfo;
  PeerError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = PeerErrorExit;
  err.mgr.output_message = PeerQuietOutput;
  err.mgr.emit_message = PeerQuiet;
  std::vector<uint8_t> row;
  grey->clear();
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  const int n = cinfo.num_components;
  cinfo.out_color_space = n == 1 ? JCS_GRAYSCALE : n == 4 ? JCS_CMYK : JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  const int channels = cinfo.output_components;
  row.resize(static_cast<size_t>(*width) * channels);
  grey->reserve(static_cast<size_t>(*width) * *height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    for (int x = 0; x < *width; ++x) {
      const uint8_t* px = &row[static_cast<size_t>(x) * channels];
      unsigned r, g, b;
      if (channels == 1) {
        grey->push_back(px[0]);
        continue;
      }
      if (channels == 4) {
        r = px[0] * px[3] / 255u;
        g = px[1] * px[3] / 255u;
        b = px[2] * px[3] / 255u;
      } else {
        r = px[0];
        g = px[1];
        b = px[2];
      }
      grey->push_back(static_cast<uint8_t>((76 * r + 150 * g + 29 * b) >> 8));
    }
  }
  jpeg_finish_decompress(&cinfo);
  *warnings = static_cast<int>(err.mgr.num_warnings);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::vector<uint8_t> PeerEncodeCoefficients(const CoefficientStream& o, uint32_t seed) {
  jpeg_compress_struct cinfo;
  PeerError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = PeerErrorExit;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  std::vector<jpeg_scan_info> script(o.scans.size());
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(o.widthBlocks * 8);
  cinfo.image_height = static_cast<JDIMENSION>(o.heightBlocks * 8);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  unsigned int table[64];
  table[0] = static_cast<unsigned int>(o.q00);
  for (int i = 1; i < 64; ++i) table[i] = static_cast<unsigned int>(o.qAc);
  jpeg_add_quant_table(&cinfo, 0, table, 100, FALSE);
  for (size_t i = 0; i < o.scans.size(); ++i) {
    script[i].comps_in_scan = 1;
    script[i].component_index[0] = 0;
    script[i].Ss = o.scans[i][0];
    script[i].Se = o.scans[i][1];
    script[i].Ah = o.scans[i][2];
    script[i].Al = o.scans[i][3];
  }
  cinfo.scan_info = script.data();
  cinfo.num_scans = static_cast<int>(script.size());
  cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
  jvirt_barray_ptr arrays[1];
  arrays[0] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                                                static_cast<JDIMENSION>(o.widthBlocks),
                                                static_cast<JDIMENSION>(o.heightBlocks), 1);
  jpeg_write_coefficients(&cinfo, arrays);
  uint32_t state = seed * 2654435761u + 7u;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
  };
  for (int y = 0; y < o.heightBlocks; ++y) {
    JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[0],
                                                       static_cast<JDIMENSION>(y), 1, TRUE);
    for (int x = 0; x < o.widthBlocks; ++x) {
      JCOEF* block = row[0][x];
      if (!o.blocks.empty()) {
        const std::array<int16_t, 64>& given = o.blocks[static_cast<size_t>(y * o.widthBlocks + x) % o.blocks.size()];
        for (int i = 0; i < 64; ++i) block[i] = given[static_cast<size_t>(i)];
        continue;
      }
      for (int i = 0; i < 64; ++i) block[i] = 0;
      block[0] = static_cast<JCOEF>(next(o.dcRange));
      for (int i = 1; i < 64; ++i) {
        if (next(3) == 3) block[i] = static_cast<JCOEF>(next(o.acRange));  // one in seven
      }
    }
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(mem, mem + memSize);
  std::free(mem);
  return out;
}

std::vector<uint8_t> CutAfterScans(const std::vector<uint8_t>& jpeg, int scans, double fraction) {
  // The end of the entropy-coded data that starts at p: the next marker
  // other than a stuffed zero or a restart marker.
  auto dataEnd = [&jpeg](size_t p) {
    while (p + 1 < jpeg.size() &&
           !(jpeg[p] == 0xFF && jpeg[p + 1] != 0 && (jpeg[p + 1] < 0xD0 || jpeg[p + 1] > 0xD7))) {
      ++p;
    }
    return p;
  };
  int seen = 0;
  size_t previousEnd = 2;
  for (size_t p = 2; p + 3 < jpeg.size();) {
    const size_t length = static_cast<size_t>(jpeg[p + 2] << 8 | jpeg[p + 3]);
    if (jpeg[p + 1] != 0xDA) {
      p += 2 + length;
      continue;
    }
    const size_t begin = p + 2 + length, end = dataEnd(begin);
    if (seen == scans) {
      if (fraction <= 0) {
        return std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(previousEnd));
      }
      const size_t keep = begin + static_cast<size_t>(static_cast<double>(end - begin) * fraction);
      return std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    ++seen;
    p = previousEnd = end;
  }
  return jpeg;
}

}  // namespace llc::testing
