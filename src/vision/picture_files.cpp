/*
 * Encodes BGR pictures into BMP, JPEG and PNG bytes in memory, and writes them through
 * io::OverwriteFile. For depths of 8 bits or fewer, the BMP encoder first tries the picture's
 * exact colours through ExactPalette. If they do not fit, it uses FixedPalette with a cached
 * Nearest lookup. It then lays out the headers, any masks, the palette and the bottom-up padded
 * rows. The JPEG and PNG encoders swap each row from BGR to RGB in a scratch buffer. They use
 * setjmp so that a library error returns false instead of ending the process.
 */
#include "vision/picture_files.h"

#include <jpeglib.h>
#include <png.h>

#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "io/files.h"

namespace kx::vision {

using platform::BgrImage;

// Only the exact texts in the list count: "24" gives 24, while "08", " 8" or "" give kScreenDepth.
int DepthFromField(const std::string& field) {
  static const char* const kDepths[] = {"1", "4", "8", "15", "16", "24", "32"};
  for (const char* d : kDepths)
    if (field == d) return std::atoi(d);
  return kScreenDepth;
}

namespace {

// Fields are in the same order as the picture's pixel bytes and a BMP palette entry, so both can
// be copied byte by byte.
struct Rgb {
  uint8_t b, g, r;
};

// Little-endian, as BMP header fields are.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Packs a pixel's three bytes into one integer, first byte lowest: bytes 1, 2, 3 give 0x030201.
// Only 24 bits are used.
uint32_t Key(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16;
}

// The picture's own colours when there are at most `limit` of them.
bool ExactPalette(const BgrImage& pic, size_t limit, std::vector<Rgb>& palette,
                  std::unordered_map<uint32_t, uint8_t>& index) {
  palette.clear();
  index.clear();
  const size_t n = static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height);
  // Skips the map lookup for runs of one colour. UINT32_MAX can never equal a 24-bit key, so the
  // first pixel is always looked up.
  uint32_t last = UINT32_MAX;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &pic.bgr[i * 3];
    const uint32_t k = Key(p);
    if (k == last) continue;
    last = k;
    if (index.count(k)) continue;
    // A colour beyond `limit` fails the whole palette. With limit 2, a third distinct colour
    // returns false. Callers pass at most 256, so every index fits in uint8_t.
    if (palette.size() == limit) return false;
    index[k] = static_cast<uint8_t>(palette.size());
    palette.push_back({p[0], p[1], p[2]});
  }
  // Keeps at least one entry, so the palette count written to the header is never zero.
  if (palette.empty()) palette.push_back({0, 0, 0});
  return true;
}

// Depth 1 gives 2 entries and depth 4 gives 16. Any other depth gives 6 x 7 x 6 = 252 cube colours
// plus 4 greys, which is 256.
std::vector<Rgb> FixedPalette(int depth) {
  std::vector<Rgb> pal;
  if (depth == 1) {
    pal = {{0, 0, 0}, {255, 255, 255}};
  } else if (depth == 4) {
    static const uint8_t k[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                     {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                                     {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                     {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    for (const auto& c : k) pal.push_back({c[2], c[1], c[0]});  // k is r, g, b
  } else {
    // Green has seven levels, g * 255 / 6 = 0, 42, 85, 127, 170, 212, 255. Red and blue have six
    // steps of 51.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          pal.push_back(
              {static_cast<uint8_t>(b * 51), static_cast<uint8_t>(g * 255 / 6), static_cast<uint8_t>(r * 51)});
    for (int i = 1; i <= 4; ++i) {
      // Greys at 26, 77, 128 and 179, between the cube's grey steps.
      const uint8_t v = static_cast<uint8_t>(i * 51 - 25);
      pal.push_back({v, v, v});
    }
  }
  return pal;
}

// Squared distance with green counted twice. On a tie the earlier entry wins, because only a
// strictly smaller distance replaces it.
uint8_t Nearest(const std::vector<Rgb>& pal, const uint8_t* p) {
  int best = 0;
  long bestD = LONG_MAX;
  for (size_t i = 0; i < pal.size(); ++i) {
    const long db = p[0] - pal[i].b, dg = p[1] - pal[i].g, dr = p[2] - pal[i].r;
    const long d = db * db + dg * dg * 2 + dr * dr;
    if (d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

bool EncodeBmp(const BgrImage& pic, int depth, std::string& encoded) {
  encoded.clear();
  if (pic.Empty()) return false;
  // The screen's own format is written as 32 bits.
  if (depth == kScreenDepth) depth = 32;
  // 15-bit pixels take 16 bits each. Only depth 16 declares masks; depth 15 is plain BI_RGB, which
  // BMP readers take as 5-5-5.
  const int bits = depth == 15 ? 16 : depth;
  const bool bitfields = depth == 16;
  // Rows are padded to 4 bytes. Width 10 at 24 bits: (240 + 31) / 32 * 4 = 32 bytes. At 1 bit: (10
  // + 31) / 32 * 4 = 4 bytes.
  const uint32_t stride = ((static_cast<uint32_t>(pic.width) * static_cast<uint32_t>(bits) + 31) / 32) * 4;

  std::vector<Rgb> palette;
  std::unordered_map<uint32_t, uint8_t> exact;
  bool useExact = false;
  if (bits <= 8) {
    // The limit is 1 << bits: 2, 16 or 256 colours.
    useExact = ExactPalette(pic, static_cast<size_t>(1) << bits, palette, exact);
    if (!useExact) palette = FixedPalette(bits);
  }
  // Colour lookups of a fixed palette, cached by colour.
  std::unordered_map<uint32_t, uint8_t> nearest;
  auto indexOf = [&](const uint8_t* p) -> uint8_t {
    const uint32_t k = Key(p);
    // Every pixel's key was seen by ExactPalette, so the lookup always finds it.
    if (useExact) return exact[k];
    // Black and white use a luma threshold instead of Nearest. The weights sum to 1000, so grey
    // 128 gives 128000 (white) and grey 127 gives black.
    if (bits == 1) return (p[2] * 299 + p[1] * 587 + p[0] * 114) >= 128000 ? 1 : 0;
    auto it = nearest.find(k);
    if (it != nearest.end()) return it->second;
    return nearest[k] = Nearest(palette, p);
  };

  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * 4;
  // 14-byte file header, 40-byte info header, 12 bytes of masks for 16 bits, then 4 bytes per
  // palette entry.
  const uint32_t headerBytes = 14 + 40 + (bitfields ? 12 : 0) + paletteBytes;
  // The file's size is a 32-bit field.
  if (uint64_t{stride} * static_cast<uint64_t>(pic.height) + headerBytes > UINT32_MAX) return false;
  const uint32_t imageBytes = stride * static_cast<uint32_t>(pic.height);
  std::vector<uint8_t> out;
  out.reserve(headerBytes + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, headerBytes + imageBytes);
  Put32(out, 0);
  // Offset of the pixel data from the start of the file.
  Put32(out, headerBytes);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(pic.width));
  Put32(out, static_cast<uint32_t>(pic.height));  // bottom-up
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, bitfields ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  Put32(out, imageBytes);
  Put32(out, 3780);  // 96 dpi
  Put32(out, 3780);
  // Colours used. An exact palette may be shorter than 1 << bits; the trailing 0 means all colours
  // are important.
  Put32(out, static_cast<uint32_t>(palette.size()));
  Put32(out, 0);
  if (bitfields) {
    // Red, green and blue masks for the 5-6-5 packing of case 16.
    Put32(out, 0xF800);
    Put32(out, 0x07E0);
    Put32(out, 0x001F);
  }
  for (const Rgb& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  // Cleared for each row because cases 1 and 4 OR bits into it, and padding and the 32-bit fourth
  // byte must stay zero.
  std::vector<uint8_t> row(stride);
  for (int y = pic.height - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    const uint8_t* src = pic.Row(y);
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* p = src + static_cast<size_t>(x) * 3;
      switch (depth) {
        case 1:
          // Leftmost pixel in the high bit: x = 9 goes into byte 1, bit 6.
          row[x / 8] |= static_cast<uint8_t>(indexOf(p) << (7 - x % 8));
          break;
        case 4:
          // Even x goes in the high nibble, odd x in the low one.
          row[x / 2] |= static_cast<uint8_t>(indexOf(p) << (x % 2 ? 0 : 4));
          break;
        case 8:
          row[x] = indexOf(p);
          break;
        case 15: {
          // Top five bits of each channel. Pure red (r = 255) gives 0x7C00, stored low byte first.
          const uint16_t v = static_cast<uint16_t>((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
          row[x * 2] = static_cast<uint8_t>(v);
          row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case 16: {
          // Green keeps six bits. Pure red gives 0xF800.
          const uint16_t v = static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
          row[x * 2] = static_cast<uint8_t>(v);
          row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case 24:
          std::memcpy(&row[x * 3], p, 3);
          break;
        default:
          std::memcpy(&row[x * 4], p, 3);
          break;  // 32
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  encoded.assign(out.begin(), out.end());
  return true;
}

bool WriteBmp(const std::filesystem::path& file, const BgrImage& pic, int depth) {
  std::string bytes;
  // && stops before the file is touched when encoding fails.
  return EncodeBmp(pic, depth, bytes) && io::OverwriteFile(file, bytes);
}

int JpegQualityFor(int q) {
  // 100 and above become 90; 75 stays 75. Values below 1 are passed on and clamped to 1 by
  // EncodeJpeg.
  return q >= 100 ? 90 : q;
}

namespace {

// libjpeg's own error exit ends the process; this one returns to the writer.
struct JpegError {
  // mgr comes first, so the pointer libjpeg holds in c.err also points at the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr c) {
  // Returns into EncodeJpeg's setjmp with value 1.
  std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

}  // namespace

bool EncodeJpeg(const BgrImage& pic, int quality, std::string& encoded) {
  encoded.clear();
  if (pic.Empty()) return false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  std::vector<uint8_t> row(static_cast<size_t>(pic.width) * 3);
  // Nonzero only after JpegErrorExit jumps back. The compressor and any output buffer are then
  // released.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&c);
  // libjpeg allocates and grows `buffer` itself, and leaves the final length in `size`.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(pic.width);
  c.image_height = static_cast<JDIMENSION>(pic.height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Clamped to 1..100. TRUE forces baseline-compatible quantisation tables.
  jpeg_set_quality(&c, std::max(1, std::min(100, quality)), TRUE);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline by the one row handed to it.
  while (c.next_scanline < c.image_height) {
    const uint8_t* src = pic.Row(static_cast<int>(c.next_scanline));
    for (int x = 0; x < pic.width; ++x) {
      row[x * 3] = src[x * 3 + 2];
      row[x * 3 + 1] = src[x * 3 + 1];
      row[x * 3 + 2] = src[x * 3];
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&c, &rp, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  encoded.assign(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return true;
}

bool WriteJpeg(const std::filesystem::path& file, const BgrImage& pic, int quality) {
  std::string bytes;
  return EncodeJpeg(pic, quality, bytes) && io::OverwriteFile(file, bytes);
}

namespace {
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  // Appends each chunk to the std::string given as the io pointer at png_set_write_fn, which is
  // `encoded`.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Nothing to flush when writing to memory.
void FlushPng(png_structp) {}
}  // namespace

bool EncodePng(const BgrImage& pic, std::string& encoded) {
  encoded.clear();
  if (pic.Empty()) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Also reached when png is null; png_destroy_write_struct is given no info then.
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(pic.width) * 3);
  // libpng longjmps here on an error; both structs are released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &encoded, AppendPng, FlushPng);
  // 8 bits per channel, RGB, no interlacing. Rows are then written top first.
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width), static_cast<png_uint_32>(pic.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t* src = pic.Row(y);
    for (int x = 0; x < pic.width; ++x) {
      row[x * 3] = src[x * 3 + 2];
      row[x * 3 + 1] = src[x * 3 + 1];
      row[x * 3 + 2] = src[x * 3];
    }
    png_write_row(png, row.data());
  }
  // Finishes the stream after the last row.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::filesystem::path& file, const BgrImage& pic) {
  std::string bytes;
  return EncodePng(pic, bytes) && io::OverwriteFile(file, bytes);
}

}  // namespace kx::vision
