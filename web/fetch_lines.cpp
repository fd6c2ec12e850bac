// The header lines of a fetch: the default lines of the block, the checks for
// line breaks, and the reading of an answer's lines.
#include "web/fetch_lines.h"

#include "text/text_between.h"
#include "web/fetch.h"
#include "web/url.h"

namespace {

// The raw header block must fit this buffer together with a terminating zero.
constexpr int RawHeaderBufferBytes = 5000;

// The Set-Cookie value up to its first ";" (or the end of the line).
Text CookieFromLine(const Text& line) {
    constexpr std::string_view Name = "Set-Cookie:";
    // The name is searched from the first character without regard to case, as in AgentFrom;
    // positions are 1-based, so the value starts right after the colon.
    const int at = FindText(line, Name, 1, true);
    if (at == -1) {
        return {};
    }
    const Text rest = TextMid(line, at + TextLength(Name), TextLength(line));
    const int semicolon = FindText(rest, ";");
    // Keeps what comes before the first ";": "Set-Cookie: a=1; Path=/" gives rest " a=1; Path=/",
    // semicolon at 5, its left 4 characters " a=1", trimmed to "a=1".
    return TrimSpaces(semicolon == -1 ? rest : TextLeft(rest, semicolon - 1));
}

}  // namespace

Text AgentFrom(const Text& headers) {
    constexpr std::string_view Name = "User-Agent:";
    const int at = FindText(headers, Name, 1, true);
    if (at == -1) {
        return Text(DefaultUserAgent);
    }
    const Text rest = TextMid(headers, at + TextLength(Name), TextLength(headers));
    const int end = FindText(rest, "\r\n");
    const Text agent = TrimSpaces(end == -1 ? rest : TextLeft(rest, end - 1));
    // A User-Agent line with nothing after its colon falls back to the default as well.
    return agent.empty() ? Text(DefaultUserAgent) : agent;
}

Text WithDefaultLines(const Text& url, const Text& headers) {
    Text block = headers;
    if (FindText(block, "Referer:") == -1) {
        // Referer comes first, so an empty caller block gets no leading CRLF; after this step the
        // block is never empty, which lets each later line start with CRLF.
        block = block.empty() ? "Referer: " + url : block + "\r\nReferer: " + url;
    }
    if (FindText(block, "Accept:") == -1) {
        block += "\r\nAccept: */*";
    }
    if (FindText(block, "Accept-Language:") == -1) {
        block += "\r\nAccept-Language: zh-cn";
    }
    if (FindText(block, "Content-Type:") == -1) {
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return block;
}

Text WithCookieLine(const Text& block, const Text& cookies) {
    return cookies.empty() ? block : block + "\r\nCookie: " + cookies;
}

bool HasLineBreak(std::string_view text) {
    // The length 3 keeps the zero byte in the set; a plain literal would end at it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool HasStrayLineBreak(std::string_view block) {
    for (std::size_t at = 0;;) {
        const std::size_t end = block.find("\r\n", at);
        // When no CRLF remains, end is npos and substr takes the rest of the block. Example: "A:
        // 1\r\nB\n: 2" yields the piece "B\n: 2", which holds an LF, so the block is refused.
        if (HasLineBreak(block.substr(at, end - at))) {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        at = end + 2;
    }
}

AnswerLines ReadAnswerLines(const std::vector<std::string>& lines) {
    AnswerLines answer;
    Text block;
    for (const std::string& line : lines) {
        if (!block.empty()) {
            block += "\r\n";
        }
        block += line;
        constexpr std::string_view RetryAfter = "retry-after:";
        if (ToLowerText(TextLeft(line, TextLength(RetryAfter))) == RetryAfter) {
            // Matched by a prefix compared without regard to case; a later Retry-After line
            // replaces an earlier one.
            answer.RetryAfter = HeaderValue(line);
        }
    }
    // Everything from the first zero byte on is dropped, in whatever line it lies.
    block = block.substr(0, block.find('\0'));
    // Leaves room for the terminating zero: a block of 4999 bytes fits, one of 5000 becomes
    // spaces.
    const bool fits = !block.empty() && TextLength(block) + 1 <= RawHeaderBufferBytes;
    answer.RawHeaders = fits ? block : BlankText(RawHeaderBufferBytes);

    const TextList rawLines = SplitText(answer.RawHeaders, "\r\n");
    for (const Text& line : rawLines.Items()) {
        if (FindText(line, "Location:") != -1) {
            answer.Location = HeaderValue(line);
        }
        if (FindText(line, "Set-Cookie") != -1) {
            // A line that yields no cookie adds no empty entry.
            const Text cookie = CookieFromLine(line);
            if (!cookie.empty()) {
                answer.NewCookies += cookie + "; ";
            }
        }
    }
    // Drops the "; " after the last cookie: "a=1; b=2; " becomes "a=1; b=2".
    answer.NewCookies = TextLeft(answer.NewCookies, TextLength(answer.NewCookies) - 2);
    return answer;
}
