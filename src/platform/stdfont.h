// The standard font object: name, size and style attributes with a change notification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"

namespace vm {

class StdFont {
public:
    using ChangedHandler = std::function<void(std::u16string_view attribute)>;

    static constexpr int16_t kWeightNormal = 400;
    static constexpr int16_t kWeightBold = 700;
    static constexpr int16_t kCharsetAnsi = 0;
    static constexpr int16_t kCharsetOem = 255;

    // A new font object: the platform's default face at 8.25 points, regular.
    StdFont();
    static std::shared_ptr<StdFont> create() { return std::make_shared<StdFont>(); }
    // An independent copy of every attribute (no handlers).
    std::shared_ptr<StdFont> clone() const;

    const std::u16string& name() const { return m_name; }
    Currency size() const { return m_size; }
    bool bold() const { return m_weight > kBoldThreshold; }
    bool italic() const { return m_italic; }
    bool underline() const { return m_underline; }
    bool strikethrough() const { return m_strikethrough; }
    int16_t weight() const { return m_weight; }
    int16_t charset() const { return m_charset; }

    // Every setter stores and then raises the change notification with the attribute's
    // name, also when the value is the one already held. Bold sets the weight (700 or 400);
    // the weight decides Bold.
    void setName(std::u16string name);
    void setSize(Currency points);
    void setBold(bool on);
    void setItalic(bool on);
    void setUnderline(bool on);
    void setStrikethrough(bool on);
    void setWeight(int16_t weight);
    void setCharset(int16_t charset);

    int subscribe(ChangedHandler handler);
    void unsubscribe(int token);

    bool sameAttributes(const StdFont& other) const;

private:
    static constexpr int16_t kBoldThreshold = 550;
    void notify(std::u16string_view attribute);

    std::u16string m_name;
    Currency m_size{};
    bool m_italic{false};
    bool m_underline{false};
    bool m_strikethrough{false};
    int16_t m_weight{kWeightNormal};
    int16_t m_charset{kCharsetAnsi};
    std::vector<std::pair<int, std::shared_ptr<ChangedHandler>>> m_handlers;
    int m_nextToken{1};
};

// The face a new font object starts with; one of the pinned fonts.
inline constexpr char16_t kDefaultFontName[] = u"Liberation Sans";
inline constexpr int64_t kDefaultFontSizeScaled = 82500;  // 8.25 points

}  // namespace vm
