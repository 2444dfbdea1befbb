// window_shot: writes a screenshot of an X11 window (the root window by default) as a PNG file,
// for the window tests to check colours at known places and for people to look at.
// usage: window_shot OUT.png [WINDOW_ID]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Fetches a window's pixels from the X server, repacks them as RGB bytes and encodes them as a PNG
// in memory before writing the file in one go. main does the X part and closes the connection
// before writePng starts; writePng builds the file from chunks, whose numbers put32 writes with
// the highest byte first. The exit status is 2 for missing arguments and 1 for failures handled
// here.
void put32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers type and data, which is why both are
// joined in body first. type must have four characters; empty data gives a chunk of length 0.
void chunk(std::string& png, const char* type, const std::string& data) {
    std::string body(type, 4);
    body += data;
    put32(png, static_cast<uint32_t>(data.size()));
    png += body;
    put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// RGB rows, each with filter byte 0, deflated: the simplest PNG there is.
bool writePng(const char* path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::string raw;
    // A row takes three bytes per pixel and one for the filter: 1240 x 860 needs 860 * 3721 =
    // 3200060 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(y) * width * 3,
                   static_cast<std::size_t>(width) * 3);
    }
    // size goes in as the room available, the worst case for this input, and comes back as the
    // bytes used, to which packed is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(size);
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors in the last buffered bytes.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shot OUT.png [WINDOW_ID]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_shot: no X display\n");
        return 1;
    }
    // Base 0 takes decimal ids as well as hexadecimal ones with 0x.
    const Window window = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : DefaultRootWindow(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(attributes.width) * attributes.height * 3);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &rgb[(static_cast<std::size_t>(y) * attributes.width + x) * 3];
            // The shifts fit a layout with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
            // 7: 0x102030 gives 16, 32, 48.
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<uint8_t>(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return writePng(argv[1], attributes.width, attributes.height, rgb) ? 0 : 1;
}
