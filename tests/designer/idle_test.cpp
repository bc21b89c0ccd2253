// The designer at rest on a form of labels, one of them selected: neither the labels nor the
// overlay above them paint again because they painted, and no timer ticks.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/idle.h"

#include "host/designer/designerwindow.h"
#include "host/designer/document.h"
#include "host/designer/formoverlay.h"
#include "host/form.h"
#include "host/formfile.h"
#include "platform/messagebox_p.h"
#include "platform/services.h"

namespace vm::designer {
namespace {

// An idle second.
constexpr int kRestMs = 1000;
// What is shown is painted once, and once more after a label's settling pass.
constexpr int kPaintsOfShowing = 2;
// Each label may take one settling pass, a tick of its deferred render.
constexpr int kSettlingTicksPerLabel = 1;
constexpr int kLabels = 3;
constexpr double kLabelStepTwips = 600;

TEST(DesignerIdle, ShownFormPaintsOnlyToShowAndSettle)
{
    QTemporaryDir dir;
    const std::string file = (std::filesystem::path(dir.path().toStdString()) / "idle.vmf").string();
    {
        Form saved(Form::Mode::Design);
        for (int i = 0; i < kLabels; ++i)
            saved.addNew({}, 0, i * kLabelStepTwips);
        formfile::save(saved, file);
    }
    platform::scriptQuestions({});
    DesignerWindow window;
    window.resize(900, 600);
    ASSERT_TRUE(window.openFile(file));
    window.document().select({&window.document().form().site(0)});

    test_support::PaintCounter counter(window);
    window.show();
    test_support::restFor(kRestMs);

    EXPECT_LE(counter.mostSurfacePaints(), kPaintsOfShowing);
    EXPECT_LE(counter.paintsOf(&window.overlay()), kPaintsOfShowing * (kLabels + 1));
    EXPECT_LE(counter.paintsOf(window.document().form().widget()), kPaintsOfShowing * (kLabels + 1));
    EXPECT_LE(counter.ticks(), int64_t{kSettlingTicksPerLabel} * kLabels);
    EXPECT_FALSE(window.document().modified());
    platform::scriptQuestions({1});
}

}  // namespace
}  // namespace vm::designer
