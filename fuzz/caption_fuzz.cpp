// libFuzzer target: the caption's layout and drawing, at the sizes a form may hold.
//
// The input's first bytes choose a label's state (angle, alignments, background, shadow, font
// size and style, AutoSize, the label's size, the screen's scale); the rest is the caption,
// taken as UTF-16 code units, as long as the input allows. Nothing is capped below the program's
// own bounds (a side of 8,192 pixels, the form's surface budget): a pass either draws or fails
// with the error its bound names (6 or 7), and never takes the memory or the time of a square it
// does not show. A failed pass leaves the label undrawable, and the next state draws it again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/enums.h"
#include "control/vellumark.h"
#include "fuzz_support.h"
#include "host/form.h"
#include "platform/pointer_p.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/screen.h"
#include "platform/stdfont.h"

namespace {

constexpr char kTarget[] = "caption_fuzz";
constexpr std::size_t kStateBytes = 14;
constexpr double kTenthsOfADegree = 10;
// Font sizes from 1 to 2,160 points (a glyph of about 3,000 pixels, within a surface's side):
// what bounds the drawing is the surfaces' budget, not a cap on the size.
constexpr int kMaxPoints = 2160;
constexpr int kSettleSteps = 20;
constexpr uint8_t kLargeSizes = 0x80;  // in the style byte
constexpr int kEverydayPoints = 72;
constexpr int kEverydaySide = 400;

// Reads the state bytes in order; zero past the end.
struct Reader {
    const uint8_t* data;
    std::size_t size;
    std::size_t at{0};
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word()
    {
        const uint16_t high = byte();
        return static_cast<uint16_t>(high << 8 | byte());
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vm::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace vm;
    Reader in{data, size};
    const float angle = static_cast<float>(static_cast<int16_t>(in.word()) / kTenthsOfADegree);
    const uint8_t modes = in.byte();
    const uint8_t style = in.byte();
    // Most inputs are of everyday sizes, so that many run; the style's high bit takes the
    // sizes and the font up to the bounds.
    const bool large = style & kLargeSizes;
    const uint16_t pointsWord = in.word();
    const int points = 1 + (large ? pointsWord % kMaxPoints : pointsWord % kEverydayPoints);
    const auto shadowX = static_cast<int8_t>(in.byte());
    const auto shadowY = static_cast<int8_t>(in.byte());
    const uint16_t widthWord = in.word();
    const uint16_t heightWord = in.word();
    const int sideBound = large ? limits::kMaxFormSide : kEverydaySide;
    const int width = widthWord % (sideBound + 1);
    const int height = heightWord % (sideBound + 1);
    in.at = kStateBytes;
    std::u16string caption;
    for (std::size_t i = kStateBytes; i + 1 < size; i += 2)
        caption.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

    {
        Form form(Form::Mode::Run);
        try {
            Vellumark& label = form.addNew();
            label.Font()->setName(u"Liberation Sans");
            label.Font()->setSize(Currency::fromDouble(points));
            label.Font()->setBold(style & 1);
            label.Font()->setItalic(style & 2);
            label.Font()->setUnderline(style & 4);
            label.setAutoSize(style & 8);
            label.setAlignHoriz(modes % 4);
            label.setAlignVert(modes / 4 % 4);
            label.setBackStyle(modes / 16 % 3);
            label.setShadowX(shadowX);
            label.setShadowY(shadowY);
            label.setLabelAngle(angle);
            label.surface().setWidth(width * double(Screen::twipsPerPixelX()));
            label.surface().setHeight(height * double(Screen::twipsPerPixelY()));
            label.setCaption(caption);
            form.settle(kSettleSteps);
        } catch (const HostError& e) {
            if (e.number() != err::kOutOfMemory && e.number() != err::kOverflow &&
                e.number() != err::kInvalidPropertyValue)
                fuzz::fail(kTarget, "a caption fails with an error no bound names", e.what());
        }
    }
    platform::processEvents();  // windows closed on the way are deleted from the event loop
    if (ContainerWatchAccess::listening() != 0)
        fuzz::fail(kTarget, "a control still listens to a container after its form is gone", "");
    return 0;
}
