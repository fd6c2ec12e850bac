// A chapter file's text into paragraphs: entities, <br>, markup that must
// never pass, invalid GBK and the files' own spaces; small GBK fixtures.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "site/chapter_text.h"
#include "text/codec.h"

namespace {

using Paragraphs = std::vector<std::string>;

// One row of the table: what labels a failing case, file is the raw input, and expected lists the
// UTF-8 paragraphs in order, with blank lines and cut spaces already gone.
struct Case {
    const char* what;
    std::string file;  // GBK bytes as a chapter file holds them
    Paragraphs expected;
};

TEST(ChapterParagraphsTest, Cases) {
    // U+FFFD encoded as UTF-8; the expectations put one in for each byte that is no GBK character
    // and for each entity number that names no allowed character.
    const std::string fffd = "\xEF\xBF\xBD";
    // std::array deduces its size and element type from the Case list, so a case is added without
    // keeping a count.
    const std::array cases = {
        Case{"lines, four leading spaces, CRLF, blank lines",
             Gbk("    第一段\r\n    第二段\r\n\r\n  \r\n    第三段"),
             {"第一段", "第二段", "第三段"}},
        Case{"full-width, no-break and trailing spaces are cut, inner ones kept",
             Gbk("　　甲 乙　\r\n&nbsp;&nbsp;丙&nbsp;丁&nbsp;\r\n"),
             {"甲 乙", "丙\u00A0丁"}},
        Case{"the entities a site's text carries, decoded once",
             Gbk("&amp;lt; &lt;b&gt; &quot;引&quot; &#20320;&#x597D; &#X4E16;"),
             {"&lt; <b> \"引\" 你好 世"}},
        Case{"an unknown or unfinished entity is text",
             Gbk("&copy; & 甲 &#; &#x; &#12a; &amp"),
             {"&copy; & 甲 &#; &#x; &#12a; &amp"}},
        Case{"a number that names no character XML can hold",
             "&#0;&#1;&#xD800;&#x110000;&#99999999;&#x7F;|&#9;|&#10;|",
             {fffd + fffd + fffd + fffd + fffd + fffd + "|\t| |"}},
        Case{"<br> in every form breaks the paragraph",
             Gbk("甲<br>乙<BR/>丙<br />丁<Br clear=\"all\">戊</br>己"),
             {"甲", "乙", "丙", "丁", "戊", "己"}},
        Case{"other markup is dropped, script and style with what they hold",
             Gbk("甲<script type=\"text/javascript\">document.write('<b>广告</b>');</script>乙"
                 "<style>p{}</style><b>丙</b><!-- 注释 <br> -->丁<a href=\"x\">戊</a><?xml?>己"),
             {"甲乙丙丁戊己"}},
        Case{"an unclosed script drops only its tag; a lone < is text",
             Gbk("甲<script>乙\r\n丙 < 丁 <尖括号> 1<2 a<"),
             {"甲乙", "丙 < 丁 <尖括号> 1<2 a<"}},
        Case{"a tag without its '>' is text", Gbk("甲<a href=乙"), {"甲<a href=乙"}},
        Case{"bytes that are no GBK character become U+FFFD, once each",
             Gbk("乱码") + "\x80" + Gbk("夹在") + "\x81\x7F" + Gbk("中间") + "\xFF\xFE",
             {"乱码" + fffd + "夹在" + fffd + "中间" + fffd + fffd}},
        Case{"a lead byte before '<' does not hide the tag",
             Gbk("甲") + "\x81<br>" + Gbk("乙"),
             {"甲" + fffd, "乙"}},
        Case{"control characters go, tabs stay",
             std::string("a\x01"
                         "b\x1F"
                         "c\td\x7F"
                         "e"),
             {"abc\tde"}},
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports every failing case under its own
    // label.
    for (const Case& c : cases) {
        EXPECT_EQ(ChapterParagraphs(c.file), c.expected) << c.what;
    }
}

TEST(ChapterParagraphsTest, ManyOpenTagsAreReadInLinearTime) {
    // 100,000 <script> without an end tag, then as many "<a" without a '>':
    // each end is searched for once, not once per tag.
    constexpr std::size_t N = 100000;
    std::string file;
    for (std::size_t i = 0; i < N; ++i) {
        file += "<script>x";
    }
    for (std::size_t i = 0; i < N; ++i) {
        file += "<a";
    }
    // Each "<script>x" is 9 bytes, so substr(N * 9) is the 2N-byte run of "<a"; with N = 2,
    // "<script>x<script>x<a<a" must give "xx<a<a" as one paragraph.
    const Paragraphs got = ChapterParagraphs(file);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string(N, 'x') + file.substr(N * 9));
}

// Line ends and a tab each become one space and control bytes vanish; entities are decoded, tags
// dropped, angle text that is no tag kept, and spaces alone trim to nothing.
TEST(OneLineTextTest, TitlesAndNames) {
    EXPECT_EQ(OneLineText(Gbk("第三章 回车") + "\r\n" + Gbk("换行")), "第三章 回车 换行");
    EXPECT_EQ(OneLineText(Gbk("第二章 控制\x01字符\x1F\t制表\x7F")), "第二章 控制字符 制表");
    EXPECT_EQ(OneLineText(Gbk("第一章 &amp; <b>粗</b>")), "第一章 & 粗");
    EXPECT_EQ(OneLineText(Gbk("第七章 <尖括号>")), "第七章 <尖括号>");
    EXPECT_EQ(OneLineText(Gbk("　 ")), "");
}

// Here the single quote and the Chinese text pass unchanged while &, <, > and the double quote
// become entities.
TEST(XmlEscapedTest, EscapesWhatXmlReads) {
    EXPECT_EQ(XmlEscaped("a&b<c>d\"e'f 甲"), "a&amp;b&lt;c&gt;d&quot;e'f 甲");
}

}  // namespace
