/*
 * Each charge adds its bytes to a shared budget's total and later subtracts the same number.
 */
#include "platform/surfacebudget.h"

#include "platform/error.h"

namespace vm::platform {

namespace {
constexpr std::int64_t kBytesPerMiB = std::int64_t{1} << 20;
}

SurfaceBudget::SurfaceBudget(std::int64_t limitBytes) : m_limit{limitBytes} {}

void SurfaceCharge::hold(const std::shared_ptr<SurfaceBudget>& budget, std::int64_t bytes, const std::string& owner)
{
    // Releasing first lets a sole owner of 60 out of 100 bytes change to 90; a raise below then
    // leaves nothing held.
    release();
    if (!budget)
        return;
    // Subtracting avoids overflow from adding a huge request to the total; an exact fit passes.
    if (bytes > budget->m_limit - budget->m_used)
        raise(err::kOutOfMemory, "Out of memory: " + owner + " needs " + std::to_string(bytes / kBytesPerMiB) +
                                     " MiB of drawing surfaces, and the other labels of the form hold " +
                                     std::to_string(budget->m_used / kBytesPerMiB) + " MiB: the form's surfaces may hold " +
                                     std::to_string(budget->m_limit / kBytesPerMiB) + " MiB together");
    budget->m_used += bytes;
    m_budget = budget;
    m_bytes = bytes;
}

void SurfaceCharge::release()
{
    if (m_budget)
        m_budget->m_used -= m_bytes;
    // With no budget kept, a repeated release subtracts nothing.
    m_budget.reset();
    m_bytes = 0;
}

}  // namespace vm::platform
