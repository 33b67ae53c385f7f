// PNG files on the desktop, through libpng. The browser build encodes through the
// page's canvas instead (platform/web.cpp).
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/window.h"

namespace orb {

// A short write (full disk, file-size limit) removes what was written: no cut
// picture stays.
bool WritePngFile(const std::string& path, int width, int height, int channels,
                  const uint8_t* pixels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row)
        png_write_row(png,
                      const_cast<uint8_t*>(pixels) + static_cast<size_t>(row) * width * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) == 0) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace orb
