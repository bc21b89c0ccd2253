// frmToolTip: the tooltip window the controls of one thread share. It counts ticks while the
// pointer rests on the monitored control and shows the text near the pointer after 80 of them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi.h"
#include "platform/popupwindow.h"
#include "platform/timer.h"
#include "platform/usercontrol.h"

namespace vm {

class frmToolTip {
public:
    static constexpr int kTickIntervalMs = 10;
    static constexpr int16_t kShowAfterTicks = 80;
    static constexpr int16_t kMaxTicks = 32000;
    static constexpr int16_t kMarginTwips = 30;
    static constexpr double kBelowPointerTwips = 315;

    frmToolTip();

    std::u16string TipText;
    WindowHandle TargetWindow{0};

    void MonitorControl(bool monitor);
    void HideForm();

    // For inspection.
    const PopupWindow& window() const { return m_form; }
    int16_t ticks() const { return mTicks; }
    bool monitoring() const { return tmrTooltip.enabled(); }

private:
    void Form_Load();
    void Form_Resize();
    void lblToolTip_Change();
    void tmrTooltip_Timer();
    void ShowTip();

    PopupWindow m_form;
    Timer tmrTooltip;
    int16_t mMargin{0};
    Rect mTargetRect;
    int16_t mTicks{0};
    WindowHandle mLastWindow{0};
};

// The thread's shared tooltip window, or nullptr when no control uses it.
frmToolTip* SharedToolTip();

}  // namespace vm
