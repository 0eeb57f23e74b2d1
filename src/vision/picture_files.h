// Writers of captured pictures: BMP in the depths the capture step offers,
// JPEG through libjpeg and PNG through libpng. Each encodes into memory
// (Encode*); the Write* functions then write the file as io::OverwriteFile
// does: in place, refusing a symbolic link at the name.
#pragma once

#include <filesystem>
#include <string>

#include "platform/image.h"

namespace kx::vision {

// Bits per pixel of a written BMP: 1, 4, 8, 15, 16, 24 or 32. kScreenDepth
// keeps the screen's own format, which is 32 bits per pixel.
constexpr int kScreenDepth = 0;
// The depth a field names; kScreenDepth for any other text.
int DepthFromField(const std::string& field);

// Writes a BMP file. Palette depths (1, 4, 8) use the picture's own colours
// when they fit, else a fixed palette (black and white; the 16 standard
// colours; a 6 x 7 x 6 colour cube with four greys) with the nearest
// colour. 15 bits: 5-5-5; 16 bits: 5-6-5 with bit-field masks; 32 bits:
// blue, green, red and an unused byte. False when the file cannot be
// written, or the picture is too large for the format (4 GiB).
bool EncodeBmp(const platform::BgrImage& picture, int depth, std::string& encoded);
bool WriteBmp(const std::filesystem::path& file, const platform::BgrImage& picture, int depth);

// The quality the JPEG encoder uses for a capture-step quality: q below 100
// as given, 100 (and above) the encoder's default 90.
int JpegQualityFor(int q);
// Writes a baseline JPEG file of the given quality (1..100).
bool EncodeJpeg(const platform::BgrImage& picture, int quality, std::string& encoded);
bool WriteJpeg(const std::filesystem::path& file, const platform::BgrImage& picture, int quality);

// Writes an 8-bit RGB PNG file.
bool EncodePng(const platform::BgrImage& picture, std::string& encoded);
bool WritePng(const std::filesystem::path& file, const platform::BgrImage& picture);

}  // namespace kx::vision
