// Writes the fuzz targets' seed inputs, all made by our own code: pictures from the picture
// encoder and small hand-built icon, cursor and bitmap files; forms made through the control's
// properties and saved by the form-file writer; value texts from the type library and the
// command line's help; hyperlink inputs.
//   make_fuzz_seeds DIR    (make fuzz-seeds rewrites fuzz/seeds; the from-*.vmf forms there are the
//                           form-file tests' own texts, copied by hand)
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/dispatch.h"
#include "control/typelib.h"
#include "control/vellumark.h"
#include "fuzz_support.h"
#include "host/form.h"
#include "host/formfile.h"
#include "platform/error.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds each seed in memory and writes it to a file in a subdirectory named after the target that
// reads it. main stores the output directory in g_out, which has to happen before any seed
// function runs, then calls the seed functions one after another. These get their bytes from the
// picture encoder, from Qt, from the form writer, or from the little-endian helpers that lay out
// icon and cursor files by hand, and pass them to write. Numbered seeds take their names from a
// counter, so inserting one in the middle renames those after it. A failed write ends the process
// at once, while a HostError travels up to main.
constexpr uint16_t kIconResource = 1;
constexpr uint16_t kCursorResource = 2;
constexpr uint32_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t kIconDirSize = 6;
constexpr uint32_t kIconDirEntrySize = 16;
// The byte 0xFF does not occur in valid UTF-8, so it cannot be mistaken for part of a field's
// text.
constexpr char kFieldSeparator = '\xFF';

fs::path g_out;

// Creates the target's directory when needed and replaces a file of the same name. Nothing is
// deleted, so a seed that has been renamed or dropped stays in the directory until it is removed
// by hand.
void write(const std::string& target, const std::string& name, const void* data, std::size_t size)
{
    const fs::path dir = g_out / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing before the test flushes the buffer, so a write that fails only at that point, as on
    // a full disk, still sets the stream's error state and is reported.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}
void write(const std::string& target, const std::string& name, const Bytes& b) { write(target, name, b.data(), b.size()); }
void write(const std::string& target, const std::string& name, const std::string& s) { write(target, name, s.data(), s.size()); }

// Appends the low 16 bits, low byte first, as icon and DIB fields are stored: 0x1234 becomes 34
// 12. Higher bits are dropped without notice.
void put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(Bytes& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A small picture with every kind of pixel: opaque colours, half and fully see-through ones.
QImage sampleImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // Colours and alpha follow from the position alone, so each run draws the same picture. Pixel
    // (1, 0) gets red 40, green 0, blue 25 and alpha 128; pixel (1, 2) has x + y = 3 and gets
    // alpha 0, yet keeps its colour, because ARGB32 is not premultiplied.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256, (x + y) % 3 == 0 ? 0 : (x % 2 ? 128 : 255)));
    return image;
}

Bytes encoded(const QImage& image, vm::PictureType type) { return vm::pictureFromImage(image, type)->bytes(); }

Bytes saveWithQt(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        std::fprintf(stderr, "make_fuzz_seeds: Qt cannot write %s\n", format);
        std::exit(1);
    }
    return Bytes(data.begin(), data.end());
}

// A DIB entry: BITMAPINFOHEADER (height counting colour and mask), palette, colour rows, mask rows.
Bytes iconDib(int w, int h, int bits)
{
    Bytes dib;
    // Up to 8 bits the palette is complete (2, 16 or 256 entries), which is what a "colours used"
    // of 0 means in the header. At 24 and 32 bits the pixels hold their colours and no palette is
    // written.
    const uint32_t paletteSize = bits <= 8 ? (1u << bits) : 0;
    put32(dib, kBitmapInfoHeaderSize);
    put32(dib, static_cast<uint32_t>(w));
    put32(dib, static_cast<uint32_t>(2 * h));
    put16(dib, 1);
    put16(dib, static_cast<uint32_t>(bits));
    for (int i = 0; i < 6; ++i)
        put32(dib, 0);  // compression, image size, resolutions, colours used and important
    // The mask keeps each entry's fourth, reserved byte at 0. Entry 1 is 0x3F2A17, stored as 17 2A
    // 3F 00, that is blue, green, red, reserved.
    for (uint32_t i = 0; i < paletteSize; ++i)
        put32(dib, (i * 0x3F2A17u) & 0xFFFFFFu);
    // DIB rows are padded to whole 4-byte units. Five pixels at 24 bits are 120 bits, and (120 +
    // 31) / 32 * 4 gives 16 bytes; at 1 bit they still take 4.
    const std::size_t colorStride = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
    // The pattern runs through the padding as well. With a complete palette every index it
    // produces is a valid one, and at 32 bits it also fills the alpha bytes.
    for (int y = 0; y < h; ++y)
        for (std::size_t i = 0; i < colorStride; ++i)
            dib.push_back(static_cast<uint8_t>((y * 31 + i * 7) & 0xFF));
    // The mask has one bit per pixel whatever the colour depth, padded like the colour rows. A set
    // bit means see-through: 0x0F in row 0 of a picture 5 wide leaves four pixels opaque and the
    // fifth see-through.
    const std::size_t maskStride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    for (int y = 0; y < h; ++y)
        for (std::size_t i = 0; i < maskStride; ++i)
            dib.push_back(static_cast<uint8_t>(y % 2 ? 0xA5 : 0x0F));
    return dib;
}

// One image and what the directory says of it. The size must be the one the image was built with,
// since iconFile copies it unchecked. The last two fields are planes and bit count in an icon, but
// the hot spot's x and y in a cursor.
struct Entry {
    int w;
    int h;
    Bytes image;
    uint16_t planesOrHotX;
    uint16_t bitsOrHotY;
};

// Lays out the header, then all directory entries, then the images in the same order, so the
// offsets can be worked out before any image is written.
Bytes iconFile(bool cursor, const std::vector<Entry>& entries)
{
    Bytes out;
    put16(out, 0);
    put16(out, cursor ? kCursorResource : kIconResource);
    put16(out, static_cast<uint32_t>(entries.size()));
    // The first image starts right after the directory. With two entries that is 6 + 2 * 16 = 38;
    // a first image of 1096 bytes (4x4 at 8 bits: 40 + 1024 + 16 + 16) puts the second at 1134.
    uint32_t offset = kIconDirSize + kIconDirEntrySize * static_cast<uint32_t>(entries.size());
    for (const auto& e : entries) {
        // The size field is a single byte, in which 0 stands for 256.
        out.push_back(static_cast<uint8_t>(e.w == 256 ? 0 : e.w));
        out.push_back(static_cast<uint8_t>(e.h == 256 ? 0 : e.h));
        out.push_back(0);
        out.push_back(0);
        put16(out, e.planesOrHotX);
        put16(out, e.bitsOrHotY);
        put32(out, static_cast<uint32_t>(e.image.size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(e.image.size());
    }
    for (const auto& e : entries)
        out.insert(out.end(), e.image.begin(), e.image.end());
    return out;
}

void pictureSeeds()
{
    using vm::PictureType;
    write("picture", "rgba-4x3.png", encoded(sampleImage(4, 3), PictureType::Bitmap));
    write("picture", "rgba-1x1.png", encoded(sampleImage(1, 1), PictureType::Bitmap));
    write("picture", "png-entry-16x16.ico", encoded(sampleImage(16, 16), PictureType::Icon));
    write("picture", "png-entry-5x7.cur", encoded(sampleImage(5, 7), PictureType::Cursor));
    Bytes hot = encoded(sampleImage(8, 8), PictureType::Cursor);
    // The first directory entry follows the 6-byte header, and its hot spot words lie 4 and 6
    // bytes into it, at bytes 10 and 12 of the file. Only their low bytes are replaced.
    hot[kIconDirSize + 4] = 3;  // hot spot (3, 5)
    hot[kIconDirSize + 6] = 5;
    write("picture", "png-entry-hotspot.cur", hot);

    QImage rgb = sampleImage(6, 5).convertToFormat(QImage::Format_RGB32);
    write("picture", "rgb-6x5.bmp", saveWithQt(rgb, "BMP"));
    // The conversions to Indexed8 and Mono make Qt write BMP files with a palette, at 8 bits and 1
    // bit a pixel. Neither width fills a 4-byte row exactly, so the rows carry padding.
    write("picture", "indexed-5x4.bmp", saveWithQt(sampleImage(5, 4).convertToFormat(QImage::Format_Indexed8), "BMP"));
    write("picture", "mono-9x3.bmp", saveWithQt(sampleImage(9, 3).convertToFormat(QImage::Format_Mono), "BMP"));
    write("picture", "rgb-3x2.png", saveWithQt(rgb.copy(0, 0, 3, 2), "PNG"));

    for (int bits : {1, 4, 8, 24, 32})
        write("picture", "dib-" + std::to_string(bits) + "bit-5x3.ico", iconFile(false, {{5, 3, iconDib(5, 3, bits), 1, static_cast<uint16_t>(bits)}}));
    write("picture", "dib-two-entries.ico",
          iconFile(false, {{4, 4, iconDib(4, 4, 8), 1, 8}, {6, 6, iconDib(6, 6, 32), 1, 32}}));
    // In a cursor the 2 and 4 are the hot spot, not planes and bits; the image itself has 24 bits
    // a pixel.
    write("picture", "dib-hotspot-7x6.cur", iconFile(true, {{7, 6, iconDib(7, 6, 24), 2, 4}}));
}

// A form made as a designer makes it, saved by the writer.
void formSeed(const std::string& name, const std::vector<std::vector<std::pair<const char16_t*, const char16_t*>>>& labels,
              bool withIcon = false)
{
    using namespace vm;
    Form form(Form::Mode::Design);
    form.setCaption(u"Seed " + fromUtf8(name));
    form.resize(320, 200);
    if (withIcon) {
        form.setIcon(pictureFromImage(sampleImage(16, 16), PictureType::Icon));
        form.setMouseIcon(pictureFromImage(sampleImage(8, 8), PictureType::Cursor));
    }
    // Properties are set in the order listed, each text converted for its property by
    // valueFromText, so the lists hold texts even for numbers and flags.
    for (const auto& props : labels) {
        Vellumark& label = form.addNew({}, 120, 240);
        for (const auto& [prop, text] : props)
            dispatch::setProperty(label, prop, dispatch::valueFromText(prop, text));
        if (withIcon)
            label.setMouseIcon(pictureFromImage(sampleImage(4, 4), PictureType::Icon));
    }
    form.settle();
    const std::string text = formfile::toJson(formfile::capture(form));
    // Both form targets get the same text under the same name.
    write("formparse", name + ".vmf", text);
    write("formfile", name + ".vmf", text);
}

void formSeeds()
{
    formSeed("empty", {});
    formSeed("one-label", {{{u"Caption", u"Hello"}}});
    formSeed("styles", {{{u"Caption", u"Two\r\nlines"}, {u"BackStyle", u"0"}, {u"BorderStyle", u"3"}, {u"LabelAngle", u"37.5"}},
                        {{u"Caption", u"Shadow"}, {u"ShadowX", u"2"}, {u"ShadowY", u"-3"}, {u"ShadowColor", u"&H8000000F"},
                         {u"ForeColor", u"&HFF"}, {u"AlignHoriz", u"2"}, {u"AlignVert", u"1"}, {u"AutoSize", u"True"}},
                        {{u"Caption", u"Font"}, {u"Font.Name", u"DejaVu Sans"}, {u"Font.Size", u"14.25"}, {u"Font.Bold", u"True"},
                         {u"Font.Italic", u"True"}, {u"Font.Underline", u"True"}, {u"Font.Strikethrough", u"True"}}});
    formSeed("links", {{{u"Caption", u"Mail"}, {u"Hyperlink", u"4"}, {u"HyperUrl", u"a@example.com"}, {u"HyperCc", u"c@example.com"},
                        {u"HyperSubject", u"Hi & bye?"}, {u"HyperBody", u"100%"}, {u"MouseOverEffect", u"1"}},
                       {{u"Caption", u"Web"}, {u"Hyperlink", u"1"}, {u"HyperUrl", u"www.example.com"}, {u"Enabled", u"False"}}});
    formSeed("pictures", {{{u"Caption", u"Icon"}, {u"MousePointer", u"99"}}}, true);
}

void valueSeeds()
{
    // The 21 texts listed below become v0 to v20, and the enumeration members follow from v21.
    // Among them are both ends of the 32-bit signed range and a number beyond it.
    int n = 0;
    auto seed = [&](const std::string& text) { write("value", "v" + std::to_string(n++), text); };
    // The forms the help texts name: decimal, &H hexadecimal, True/False, member names, text.
    for (const char* text : {"0", "1", "-1", "37.5", "1E+20", "&H8000000F", "&HFF", "&O17", "True", "false", "  2  ", "2147483647",
                             "-2147483648", "99999999999", "1e-5", "+3", "14.25", "abc", "", "www.example.com", "a@example.com?x=1&y"})
        seed(text);
    // Member names come from the type library itself, so an enumeration added there gets its seeds
    // without a change here.
    for (const auto& e : vm::typelib::vellumarkTypeLibrary().enums)
        for (const auto& m : e.members)
            seed(std::string(m.name));
}

void hyperlinkSeeds()
{
    int n = 0;
    // An input is the type byte followed by the fields with a separator between them. An empty
    // field still counts: type 4 with an empty first field and a cc address gives 04 FF and then
    // the address.
    auto seed = [&](char type, const std::vector<std::string>& fields) {
        std::string input(1, type);
        for (std::size_t i = 0; i < fields.size(); ++i)
            input += (i ? std::string(1, kFieldSeparator) : std::string()) + fields[i];
        write("hyperlink", "h" + std::to_string(n++), input);
    };
    seed('\x01', {"www.example.com"});
    // The literal is split before the final e because a hex escape takes every hex digit that
    // follows, and \x9Fe would be read as one number too large for a char.
    seed('\x02', {"https://example.com/Gr\xC3\xBC\xC3\x9F" "e"});
    seed('\x03', {"/home/user/My Report.pdf"});
    seed('\x05', {"-not-an-option $(echo no)"});
    seed('\x04', {"someone@example.com", "cc@example.com", "", "Hello & goodbye?", "Line 1\r\nLine 2 100%"});
    seed('\x04', {"", "cc@example.com"});
    seed('\x04', {"a b@example.com", "", "bcc@example.com", "", "\xF0\x9F\x98\x80"});
    // Types 0 and 6 lie just outside the 1 to 5 used above.
    seed('\x00', {"www.example.com"});
    seed('\x06', {"x"});
}

// The caption target's state bytes (see caption_fuzz.cpp: angle in tenths of a degree, modes,
// style, points, shadow, width, height, then padding), followed by the caption in UTF-16.
void captionSeed(int n, int16_t tenths, uint8_t modes, uint8_t style, uint16_t points, int8_t shadow, uint16_t width,
                 uint16_t height, const std::u16string& caption)
{
    std::string input;
    // Header words are written high byte first, unlike put16 and unlike the caption below. An
    // angle of -900 tenths becomes 0xFC7C, written FC 7C.
    auto word = [&](uint16_t v) {
        input.push_back(static_cast<char>(v >> 8));
        input.push_back(static_cast<char>(v & 0xFF));
    };
    word(static_cast<uint16_t>(tenths));
    input.push_back(static_cast<char>(modes));
    input.push_back(static_cast<char>(style));
    // The size is stored less one, so 12 points are written as 11. The argument must be at least
    // 1, as 0 would wrap round to 65535.
    word(static_cast<uint16_t>(points - 1));
    input.push_back(static_cast<char>(shadow));
    input.push_back(static_cast<char>(shadow));
    word(width);
    word(height);
    // These two bytes bring the header to 14, the offset at which the caption starts.
    input.append(2, '\0');
    for (char16_t c : caption) {
        input.push_back(static_cast<char>(c & 0xFF));
        input.push_back(static_cast<char>(c >> 8));
    }
    write("caption", "c" + std::to_string(n), input);
}

void captionSeeds()
{
    // The modes byte packs small fields: one alignment in the lowest two bits, the other in the
    // next two, the background from bit 4 up. Both fits give 3 + 12 = 15, and the see-through
    // variant 15 + 32 = 47.
    constexpr uint8_t kFitBoth = 3 + 3 * 4;  // Fit Width and Fit Height, opaque
    constexpr uint8_t kSeeThroughFit = kFitBoth + 2 * 16;
    constexpr uint8_t kAutoSize = 8;
    constexpr uint8_t kLargeSizes = 0x80;
    int n = 0;
    captionSeed(n++, 0, 0, 0, 8, 0, 81, 33, u"Hello");
    captionSeed(n++, 375, 1 + 1 * 4, 2, 12, 2, 120, 60, u"Two\r\nlines");
    captionSeed(n++, 170, kFitBoth, 0, 12, 0, 97, 61, std::u16string(3000, u'W'));
    captionSeed(n++, 450, kSeeThroughFit, kAutoSize | kLargeSizes, 88, 4, 121, 33, std::u16string(100, u'W'));
    // Right-to-left text, Latin letters and Chinese after a line break, together with a negative
    // angle and a negative shadow.
    captionSeed(n++, -900, 2 + 2 * 4 + 16, 4 | 1, 24, -3, 200, 200, u"\u0645\u0631\u062D\u0628\u0627 abc\n\u4E2D\u6587");
}

// Argument lists, NUL between arguments, as the command line gives them.
void cmdlineSeeds()
{
    int n = 0;
    // A NUL can separate arguments because no real argument contains one. It is built as
    // std::string(1, '\0') since a "\0" literal would convert to an empty string.
    auto seed = [&](const std::vector<std::string>& args) {
        std::string input;
        for (std::size_t i = 0; i < args.size(); ++i)
            input += (i ? std::string(1, '\0') : std::string()) + args[i];
        write("cmdline", "a" + std::to_string(n++), input);
    };
    seed({"Label1.Caption=Hi", "Form.Width=320", "L(3).Font.Size=12", "A(32768).X"});
    // The doubled backslash puts a backslash and an n into the seed, not a line break, for both
    // --set and --set-raw.
    seed({"--set", "Caption=a\\nb", "--set-raw=Caption=x\\ny", "--size", "100x20", "--scale=1.5", "-o", "out.png"});
    seed({"--size=8192x1", "--size", "0x5", "--scale", "4.01", "--control", "Vellumark1", "--palette=desktop", "-"});
    // Incomplete assignments, ending with a --set that has no argument after it.
    seed({".Caption", "Name.", "=v", "Caption=", "--set"});
}

// Forms as the designer copies them, the clipboard's text, and texts that are not forms.
void pasteSeeds()
{
    vm::Form form(vm::Form::Mode::Design);
    vm::Vellumark& a = form.addNew({}, 120, 240);
    a.setCaption(u"Pasted");
    a.setLabelAngle(30);
    vm::Vellumark& b = form.addNew({}, 600, 240);
    b.setCaption(u"Second");
    b.setShadowX(2);
    write("paste", "two-labels", vm::formfile::toJson(vm::formfile::capture(form)));
    write("paste", "not-a-form", std::string("not a form"));
    // Has the shape of a form but holds no labels, the case in which a paste adds nothing and
    // leaves no step to undo.
    write("paste", "no-controls", std::string(R"({"format": "vellumark-form", "version": 1, "controls": []})"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    // Read before initialize, which gets argc and argv by address and so could change them.
    g_out = argv[1];
    vm::fuzz::initialize(&argc, &argv);
    try {
        pictureSeeds();
        formSeeds();
        valueSeeds();
        hyperlinkSeeds();
        captionSeeds();
        cmdlineSeeds();
        pasteSeeds();
    } catch (const vm::HostError& e) {
        // Seeds written before the error stay on disk, so exit status 1 can leave a partial set.
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
