/*
 * Counts the tooltip's users per thread; a detach at zero is ignored.
 */
#include "interaction/tooltip.h"

namespace vm {

namespace {
thread_local int t_users = 0;
}  // namespace

void AttachToolTip() { ++t_users; }
void DetachToolTip()
{
    if (t_users > 0)
        --t_users;
}
int ToolTipUserCount() { return t_users; }

}  // namespace vm
