// The header lines of a fetch, as text: the block that goes out with a
// request, and what the lines of an answer say. The fetch (web/fetch.cpp)
// hands these lines to the transport and reads the answer's back from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

// The agent: the rest of the caller's User-Agent line (its name found without
// regard to case), else DefaultUserAgent.
Text AgentFrom(const Text& headers);

// The caller's block with each default line whose name it lacks (names found
// with regard to case): Referer naming the URL, Accept, Accept-Language,
// Content-Type, in that order.
Text WithDefaultLines(const Text& url, const Text& headers);

// The block with a Cookie line after its lines when cookies is not empty.
Text WithCookieLine(const Text& block, const Text& cookies);

// True when text holds a CR, an LF or a zero byte: it cannot go into a
// header line without making a line of its own, or ending one early.
bool HasLineBreak(std::string_view text);

// True when a block of lines separated by CRLF holds a CR or an LF outside a
// CRLF, or a zero byte.
bool HasStrayLineBreak(std::string_view block);

// What the header lines of one answer say.
struct AnswerLines {
    // The lines joined by CRLF; 5000 spaces when there are none or when they
    // take 5000 bytes or more.
    Text RawHeaders;
    // The value of its last Location line; empty without one.
    Text Location;
    // The cookies its Set-Cookie lines set, joined by "; ".
    Text NewCookies;
    // The value of its Retry-After line, trimmed.
    Text RetryAfter;
};

// Reads an answer's lines (its status line first, without line ends). The
// Location and the cookies are read from RawHeaders, so a block too long for
// it yields neither.
AnswerLines ReadAnswerLines(const std::vector<std::string>& lines);
