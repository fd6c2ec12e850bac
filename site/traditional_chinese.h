// Simplified Chinese into Traditional for the exports, through OpenCC with
// its configuration s2tw: each character as Taiwan's standard writes it
// (鬼吹灯 -> 鬼吹燈, 里屋 -> 裡屋), words left as the author chose them.
// OpenCC stays inside traditional_chinese.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TraditionalChinese {
  public:
    // Loads the configuration; Ok() says whether that worked.
    TraditionalChinese();
    ~TraditionalChinese();
    TraditionalChinese(const TraditionalChinese&) = delete;
    TraditionalChinese& operator=(const TraditionalChinese&) = delete;

    bool Ok() const;
    // UTF-8 in, UTF-8 out; line breaks stay where they are. Empty when the
    // text could not be converted (or was empty).
    std::string Convert(std::string_view utf8) const;

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};
