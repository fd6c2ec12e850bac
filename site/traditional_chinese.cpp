// OpenCC behind one RAII handle. s2tw rather than s2t, because the export is
// marked zh-TW and s2t writes OpenCC's own standard forms (裏, 着) that no
// Taiwanese reader expects; rather than s2twp, because that one also puts
// Taiwanese words for mainland ones (网络 -> 網路, 内存 -> 記憶體, 出租车 ->
// 計程車), which rewrites the author's text, dialogue and names included.
#include "site/traditional_chinese.h"

#include <opencc/opencc.h>

namespace {

const opencc_t NoConverter = reinterpret_cast<opencc_t>(-1);

struct ConvertedText {
    char* text;
    explicit ConvertedText(char* t) : text(t) {}
    ~ConvertedText() {
        if (text != nullptr) {
            opencc_convert_utf8_free(text);
        }
    }
    ConvertedText(const ConvertedText&) = delete;
    ConvertedText& operator=(const ConvertedText&) = delete;
};

}  // namespace

struct TraditionalChinese::Handle {
    opencc_t converter = opencc_open("s2tw.json");
    Handle() = default;
    ~Handle() {
        if (converter != NoConverter) {
            opencc_close(converter);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

TraditionalChinese::TraditionalChinese() : handle_(std::make_unique<Handle>()) {}

TraditionalChinese::~TraditionalChinese() = default;

bool TraditionalChinese::Ok() const {
    return handle_->converter != NoConverter;
}

std::string TraditionalChinese::Convert(std::string_view utf8) const {
    if (!Ok() || utf8.empty()) {
        return {};
    }
    const ConvertedText converted(
        opencc_convert_utf8(handle_->converter, utf8.data(), utf8.size()));
    return converted.text == nullptr ? std::string() : std::string(converted.text);
}
