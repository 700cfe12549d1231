// llc-jpeg: decodes a JPEG file with the library's general decoder and writes
// the grey picture (or one of its compensation images) as a BMP file, or
// describes the frame. Uses only the public interface (and the programs'
// header-only file helpers of the platform layer).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "llc/llc.h"
#include "port/input_file.h"
#include "port/output_file.h"

namespace {

// As djpeg: 0 the whole picture, 2 a picture repaired after warnings, 1
// everything else (usage, files, refused streams).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitWarnings = 2;

constexpr uint64_t kDefaultMaxPixels = 100000000;
constexpr std::size_t kMaxInput = 0xFFFFFFFFu;  // the decoder takes a 32-bit length

const char kUsage[] =
    "usage: llc-jpeg [--max-pixels N] [--compensate 1|2] IN.jpg OUT.bmp\n"
    "       llc-jpeg --info IN.jpg\n"
    "       llc-jpeg --help | --version\n"
    "\n"
    "Decodes a JPEG file (8-bit samples: baseline, extended or progressive,\n"
    "Huffman or arithmetic coded; grey, YCbCr, RGB, CMYK or YCCK; sampling\n"
    "factors 1 to 4 in whole ratios) into an 8-bit grey BMP file.\n"
    "IN or OUT may be - for standard input or output.\n"
    "--compensate 1 or 2 writes that compensation image of the picture instead.\n"
    "--max-pixels N refuses frames of more than N pixels (default 100000000).\n"
    "--info describes the frame, whether or not it can be decoded.\n"
    "Exit codes: 0 done, 2 done but the stream was damaged or cut (the picture\n"
    "is repaired), 1 usage error, unreadable or refused stream, file error.\n";

int Usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "llc-jpeg: %s\n", message);
  std::fputs(kUsage, stderr);
  return kExitFailed;
}

const char* Name(const char* path) { return std::strcmp(path, "-") == 0 ? "standard input" : path; }

bool ReadInput(const char* in, std::vector<uint8_t>* jpeg) {
  std::string bytes;
  const int rc = llc::port::ReadInputFile(in, kMaxInput, &bytes);
  if (rc == 0) {
    jpeg->assign(bytes.begin(), bytes.end());
    return true;
  }
  std::fprintf(stderr, "llc-jpeg: cannot read %s: %s\n", Name(in), llc::port::SystemMessage(rc).c_str());
  return false;
}

const char* ModeName(uint32_t sof) {
  switch (sof) {
    case 0xC0: return "baseline sequential, Huffman coding";
    case 0xC1: return "extended sequential, Huffman coding";
    case 0xC2: return "progressive, Huffman coding";
    case 0xC3: return "lossless, Huffman coding";
    case 0xC5: return "hierarchical (differential sequential), Huffman coding";
    case 0xC6: return "hierarchical (differential progressive), Huffman coding";
    case 0xC7: return "hierarchical (differential lossless), Huffman coding";
    case 0xC9: return "extended sequential, arithmetic coding";
    case 0xCA: return "progressive, arithmetic coding";
    case 0xCB: return "lossless, arithmetic coding";
    case 0xCD: return "hierarchical (differential sequential), arithmetic coding";
    case 0xCE: return "hierarchical (differential progressive), arithmetic coding";
    case 0xCF: return "hierarchical (differential lossless), arithmetic coding";
    default: return "unknown";
  }
}

const char* ColourName(uint32_t c) {
  switch (c) {
    case LLC_JPEG_COLOUR_GREY: return "grey";
    case LLC_JPEG_COLOUR_YCBCR: return "YCbCr";
    case LLC_JPEG_COLOUR_RGB: return "RGB";
    case LLC_JPEG_COLOUR_CMYK: return "CMYK";
    case LLC_JPEG_COLOUR_YCCK: return "YCCK";
    default: return "unknown";
  }
}

std::string RefusalText(const LLCJpegFrameInfo& f) {
  switch (f.refused) {
    case LLC_JPEG_REFUSE_PRECISION: return std::to_string(f.precision) + "-bit samples";
    case LLC_JPEG_REFUSE_LOSSLESS: return "lossless coding";
    case LLC_JPEG_REFUSE_HIERARCHICAL: return "hierarchical coding";
    case LLC_JPEG_REFUSE_SAMPLING: return "a sampling it does not handle (factors outside 1-4 or not in whole ratios)";
    case LLC_JPEG_REFUSE_COLOUR: return std::to_string(f.components) + " components";
    case LLC_JPEG_REFUSE_SIZE: return "a width or height of 0 (set by a DNL marker)";
    default: return "";
  }
}

bool Describe(const std::vector<uint8_t>& jpeg, LLCJpegFrameInfo* f) {
  std::memset(f, 0, sizeof *f);
  f->size = sizeof *f;
  return D_JpegDescribe(jpeg.data(), static_cast<uint32_t>(jpeg.size()), f) == 0;
}

int Info(const char* in) {
  std::vector<uint8_t> jpeg;
  if (!ReadInput(in, &jpeg)) return kExitFailed;
  LLCJpegFrameInfo f;
  if (!Describe(jpeg, &f)) {
    std::fprintf(stderr, "llc-jpeg: %s: not a JPEG stream (no frame header)\n", Name(in));
    return kExitFailed;
  }
  std::printf("size: %u x %u\n", f.width, f.height);
  std::printf("mode: %s (SOF%u)\n", ModeName(f.marker), f.marker - 0xC0);
  std::printf("precision: %u bits\n", f.precision);
  std::printf("components: %u (%s", f.components, ColourName(f.colourSpace));
  if (f.jfif) std::printf(", JFIF");
  if (f.adobeTransform >= 0) std::printf(", Adobe transform %d", f.adobeTransform);
  std::printf(")\n");
  std::printf("sampling:");
  for (uint32_t c = 0; c < f.components && c < 4; ++c) std::printf(" %ux%u", f.h[c], f.v[c]);
  std::printf("\n");
  if (f.restartInterval != 0) {
    std::printf("restart interval: %u MCUs\n", f.restartInterval);
  } else {
    std::printf("restart interval: none\n");
  }
  LLCJpegInfo baseline;
  if (D_JpegGetInfo(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &baseline) == 0) {
    std::printf("quantisation tables: %u\n", baseline.quantTables);
    std::printf("huffman tables: %u\n", baseline.huffmanTables);
  }
  if (f.refused == LLC_JPEG_REFUSE_NONE) {
    std::printf("decoder: reads it\n");
  } else {
    std::printf("decoder: refuses it (%s)\n", RefusalText(f).c_str());
  }
  return kExitOk;
}

// Why a stream was refused, in words.
std::string Reason(uint32_t rc, const std::vector<uint8_t>& jpeg, uint64_t maxPixels) {
  if (rc == LLC_JPEG_NO_MEMORY) return "not enough memory";
  LLCJpegFrameInfo f;
  const bool framed = Describe(jpeg, &f);
  if (rc == LLC_JPEG_TOO_LARGE) {
    return "a frame of " + std::to_string(f.width) + " x " + std::to_string(f.height) +
           " pixels is above the limit of " + std::to_string(maxPixels) + " (--max-pixels)";
  }
  if (!framed) return "not a JPEG stream that can be read (no frame header)";
  if (f.refused != LLC_JPEG_REFUSE_NONE) return "cannot decode " + RefusalText(f);
  return "damaged or unreadable stream";
}

int Convert(const char* in, const char* out, int compensate, uint64_t maxPixels) {
  std::vector<uint8_t> jpeg;
  if (!ReadInput(in, &jpeg)) return kExitFailed;
  LLCJpegDecodeOptions options;
  std::memset(&options, 0, sizeof options);
  options.size = sizeof options;
  options.maxPixels = maxPixels;
  uint8_t* dib = nullptr;
  uint32_t rc = D_JpegDecode(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &options, &dib);
  if (rc != 0) {
    std::fprintf(stderr, "llc-jpeg: %s: %s (result %u)\n", Name(in), Reason(rc, jpeg, maxPixels).c_str(), rc);
    return kExitFailed;
  }
  // The decoder's bitmap: 1078 bytes of headers, then rows top first.
  int32_t width = dib[18] | dib[19] << 8 | dib[20] << 16 | dib[21] << 24;
  int32_t height = -(dib[22] | dib[23] << 8 | dib[24] << 16 | dib[25] << 24);
  size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(&picture[static_cast<size_t>(y) * width], dib + 1078 + y * stride, static_cast<size_t>(width));
  }
  D_JpegFreeDib(dib);
  if (compensate != 0) {
    std::vector<uint8_t> filtered(picture.size());
    uint32_t done = compensate == 1 ? LLCCompensation(filtered.data(), picture.data(), width, height)
                                    : LLCCompensation2(filtered.data(), picture.data(), width, height);
    if (done != 1) {
      std::fprintf(stderr, "llc-jpeg: compensation %d refused a %d x %d picture (needs at least %d x %d)\n",
                   compensate, width, height, compensate == 1 ? 3 : 10, compensate == 1 ? 3 : 10);
      return kExitFailed;
    }
    picture.swap(filtered);
  }
  std::vector<uint8_t> bmp(1078 + stride * static_cast<size_t>(height));
  LLCMakeBmp(bmp.data(), static_cast<uint32_t>(bmp.size()), picture.data(), width, height, 8);
  if (const int rc = llc::port::WriteOutputFile(out, bmp.data(), bmp.size()); rc != 0) {
    std::fprintf(stderr, "llc-jpeg: cannot write %s: %s\n", std::strcmp(out, "-") == 0 ? "standard output" : out,
                 llc::port::SystemMessage(rc).c_str());
    return kExitFailed;
  }
  // A repaired picture: written, and said so, as djpeg does.
  const struct {
    uint32_t bit;
    const char* text;
  } kWarnings[] = {
      {LLC_JPEG_WARN_ENDED_EARLY, "premature end of JPEG stream"},
      {LLC_JPEG_WARN_DAMAGED, "corrupt JPEG data: scan data damaged or cut short"},
      {LLC_JPEG_WARN_EXTRANEOUS, "corrupt JPEG data: extraneous bytes before a marker"},
  };
  for (const auto& w : kWarnings) {
    if ((options.warnings & w.bit) != 0) std::fprintf(stderr, "llc-jpeg: %s: warning: %s\n", Name(in), w.text);
  }
  return options.warnings != 0 ? kExitWarnings : kExitOk;
}

// Output that could not be written (a full disk, for one) fails a command
// that had succeeded, so that a cut description never passes for a whole one.
int WithOutputChecked(int status) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  if (status != kExitOk) return status;
  std::fprintf(stderr, "llc-jpeg: cannot write to standard output\n");
  return kExitFailed;
}

bool ParseCount(const char* text, uint64_t* value) {
  if (text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v == 0) return false;
  *value = v;
  return true;
}

int Run(int argc, char** argv) {
  bool info = false;
  int compensate = 0;
  uint64_t maxPixels = kDefaultMaxPixels;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a == "--version") {
      std::printf("llc-jpeg (libllc) %s\n", LLC_GetVersion(nullptr, nullptr, nullptr));
      return kExitOk;
    } else if (a == "--info") {
      info = true;
    } else if (a == "--compensate") {
      if (++i >= argc) return Usage("--compensate needs 1 or 2");
      std::string v = argv[i];
      if (v != "1" && v != "2") return Usage("--compensate takes 1 or 2");
      compensate = v[0] - '0';
    } else if (a == "--max-pixels") {
      if (++i >= argc || !ParseCount(argv[i], &maxPixels)) return Usage("--max-pixels takes a number above 0");
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      files.push_back(argv[i]);
    }
  }
  if (info) {
    if (files.size() != 1 || compensate != 0) return Usage("--info takes one file");
    return Info(files[0]);
  }
  if (files.size() != 2) return Usage("need IN.jpg and OUT.bmp");
  return Convert(files[0], files[1], compensate, maxPixels);
}

}  // namespace

int main(int argc, char** argv) { return WithOutputChecked(Run(argc, argv)); }
