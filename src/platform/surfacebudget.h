// The drawing surfaces of one form together: every label's picture, its mask and the scratch
// surfaces of its pass count against one budget while they are alive, so that a small file of
// many large labels cannot take the machine's memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vm::platform {

class SurfaceBudget {
public:
    explicit SurfaceBudget(std::int64_t limitBytes);
    std::int64_t used() const { return m_used; }
    std::int64_t limit() const { return m_limit; }

private:
    friend class SurfaceCharge;
    std::int64_t m_used{0};
    std::int64_t m_limit;
};

// What one owner (a label) holds of a budget. Taking more than the budget has left raises out
// of memory (error 7) naming the owner, the bytes asked, those the others hold and the limit,
// and holds nothing then; destroying the charge gives its bytes back.
class SurfaceCharge {
public:
    SurfaceCharge() = default;
    SurfaceCharge(const SurfaceCharge&) = delete;
    SurfaceCharge& operator=(const SurfaceCharge&) = delete;
    ~SurfaceCharge() { release(); }

    // Holds `bytes` of `budget` in place of what was held (of this or another budget); none:
    // only releases.
    void hold(const std::shared_ptr<SurfaceBudget>& budget, std::int64_t bytes, const std::string& owner);
    void release();
    std::int64_t bytes() const { return m_bytes; }

private:
    std::shared_ptr<SurfaceBudget> m_budget;
    std::int64_t m_bytes{0};
};

}  // namespace vm::platform
