// The sample site: its pages parse with the site's markers, it answers as
// origin and as proxy, its special books behave as documented, and it
// records requests as they came.
#include "tools/sample-site/sample_site.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "site/site_hosts.h"
#include "text/codec.h"
#include "text/text_between.h"
#include "tools/sample-site/site_content.h"
#include "web/fetch.h"

namespace {

using namespace std::chrono_literals;
using namespace sample_site;

// The sample site is reached as a proxy, so URLs name the real book host, not the loopback port.
const Text BookSiteBase = "http://" + std::string(BookHost);

// The text that ends a chapter's content, GBK-encoded so it matches the served bytes; CutChapter
// stops at it.
Text ContentEndMarker() {
    return Gbk("<p>本书由幻侠小说网(") + std::string(BookHost) + Gbk(")首发</p></div>");
}

// The string overload lets tests ask for ids written in ways the numeric one cannot, such as
// "01001" with a leading zero.
Text IndexUrl(std::string_view id) {
    return BookSiteBase + "/book" + std::string(id) + "_novel.html";
}
Text IndexUrl(int id) {
    return IndexUrl(std::to_string(id));
}
Text ChapterUrl(int id, std::string_view chapterId) {
    return BookSiteBase + "/book" + std::to_string(id) + "_" + std::string(chapterId) + ".html";
}

// Takes every text between "/bookN_" and ".html", so each chapter link in the index yields its
// chapter id; a link that repeats yields its id again.
TextList ChapterIds(const Text& indexPage, int id) {
    TextList ids;
    AllTextsBetween(indexPage, "/book" + std::to_string(id) + "_", ".html", ids);
    return ids;
}

// A chapter page cut into its title and its content, either of which the tests expect to be empty
// when its marker is missing or damaged.
struct Chapter {
    Text title;
    Text content;
};
// Uses the same start and end markers the site's chapter pages carry around the title and the
// content.
Chapter CutChapter(const Text& page) {
    return {TextBetween(page, "<h2 id=\"htmltimu\">", "</h2> "),
            TextBetween(page, "<div id=\"htmlContent\" class=\"contentbox\">", ContentEndMarker())};
}

// Walks the text as GBK. Any byte of 0x80 or more must start a pair with the next byte. A lead
// byte at the very end, or a pair IsGbkPair rejects, returns true. Bytes below 0x80 stand alone.
bool HoldsNonGbkPair(const Text& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x80) {
            if (i + 1 >= text.size() || !IsGbkPair(lead, static_cast<unsigned char>(text[i + 1]))) {
                return true;
            }
            // Skips the trail byte so it is not read as a lead byte of its own.
            ++i;
        }
    }
    return false;
}

// What Exchange saw on one connection: the bytes received, and how the connection ended.
struct RawReply {
    std::string bytes;
    bool closed = false;  // the site closed or reset the connection
    // Set only when recv fails with ECONNRESET, so an orderly close leaves it false while closed
    // is true.
    bool reset = false;
};

// Sends raw bytes on a fresh connection; returns what came back until the
// site closed it or nothing more arrived for `quiet`.
RawReply Exchange(int port, std::string_view request, std::chrono::milliseconds quiet = 500ms) {
    RawReply reply;
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connect or a short send records a test failure and returns an empty reply with
    // closed false.
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        ::close(sock);
        ADD_FAILURE() << "cannot talk to the site";
        return reply;
    }
    char buffer[65536];
    for (;;) {
        pollfd p{sock, POLLIN, 0};
        // The wait starts over after each chunk, so quiet bounds the gap between chunks, not the
        // whole exchange. A connection the site holds open ends here after quiet, with closed
        // still false.
        if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) {
            break;
        }
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) {
            reply.closed = true;
            reply.reset = n < 0 && errno == ECONNRESET;
            break;
        }
        reply.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(sock);
    return reply;
}

// Counts overlapping matches, since each search resumes one past the last match; for example,
// "aaa" holds "aa" twice.
int CountOf(std::string_view text, std::string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Starts a fresh sample site for each test and fetches through it as the proxy.
class SampleSiteTest : public testing::Test {
  protected:
    // A site that fails to start stops the test before any request.
    void SetUp() override { ASSERT_TRUE(site.Start()); }

    // Fetches a URL of the real site with the sample site as its proxy.
    Text Get(const Text& url, bool noRedirect = false) {
        FetchRequest request;
        // Routes the fetch through the site's loopback port as an HTTP proxy.
        request.Proxy = "127.0.0.1:" + std::to_string(site.Port());
        request.NoRedirect = noRedirect;
        FetchResult result;
        const Text page = FetchPage(url, request, result);
        // Keeps the redirect target, so a test using noRedirect can check where the site pointed.
        lastLocation = result.RedirectLocation;
        return page;
    }

    SampleSite site;
    Text lastLocation;
};

TEST_F(SampleSiteTest, SearchFindsTheBooksWhoseNameHoldsTheGbkQuery) {
    const Text search = "http://" + std::string(SearchHost) + "/searchresultnet.aspx?query=";
    const Text page = Get(search + UrlEncode(Gbk("鬼吹灯")) + "&iftitle=1");
    TextList entries;
    // Each search entry runs from a flink link up to the "最近更新" text that follows it.
    AllTextsBetween(page, "javascript:flink('", Gbk("最近更新"), entries);
    ASSERT_GE(entries.Count(), 3);
    // The result count stated on the page must equal the number of entries listed.
    EXPECT_EQ(TextToInt(TextBetween(page, Gbk("检索到<span>"), Gbk("</span>条结果"))),
              entries.Count());

    for (const Text& entry : entries.Items()) {
        const std::optional<BookFacts> book =
            FindBook(TextBetween(entry, BookSiteBase + "/book", ".html"));
        ASSERT_TRUE(book);
        EXPECT_EQ(TextBetween(entry, "title=\"", "\""), book->Name);
        EXPECT_NE(FindText(book->Name, Gbk("鬼吹灯")), -1);
        EXPECT_EQ(TextBetween(entry, "class=\"blue\">", "<"), book->Author);
    }

    // A query that no book name holds gives a stated count of "0" and no entry links.
    const Text none = Get(search + UrlEncode(Gbk("无此书名")) + "&iftitle=1");
    EXPECT_EQ(TextBetween(none, Gbk("检索到<span>"), Gbk("</span>条结果")), "0");
    EXPECT_EQ(FindText(none, "javascript:flink('"), -1);
}

TEST_F(SampleSiteTest, IndexAndChapterPagesParseWithTheMarkers) {
    const BookFacts book = *FindBook("1001");
    const Text index = Get(IndexUrl(1001));
    EXPECT_EQ(TextBetween(index, "<title>", Gbk("章节目录")), book.Name);
    EXPECT_EQ(TextBetween(index, "var myauthor=\"", "\""), book.Author);
    const TextList ids = ChapterIds(index, 1001);
    ASSERT_EQ(ids.Count(), book.Chapters);
    // A set of the same size as the list shows the chapter ids are all distinct.
    EXPECT_EQ(std::set<Text>(ids.Items().begin(), ids.Items().end()).size(), ids.Items().size());

    // Checks the first and the last chapter of the book.
    for (const int n : {1, book.Chapters}) {
        const Chapter chapter = CutChapter(Get(ChapterUrl(1001, ids.Item(n))));
        EXPECT_FALSE(chapter.title.empty());
        EXPECT_TRUE(chapter.content.starts_with("<p>"));
        EXPECT_TRUE(chapter.content.ends_with("</p>"));
        EXPECT_FALSE(HoldsNonGbkPair(chapter.title + chapter.content));
    }
    // "1" is not an id the index gives, so the page has no title marker to cut.
    EXPECT_TRUE(CutChapter(Get(ChapterUrl(1001, "1"))).title.empty());  // no such chapter
}

TEST_F(SampleSiteTest, ListingPagesOfEveryCategory) {
    // 最新更新 lists every ordinary book once; the nine categories share them out.
    const char* slugs[] = {"",         "xuanhuan_", "dushi_",    "xuanyi_", "kehuan_",
                           "wangyou_", "xianxia_",  "jingsong_", "lishi_",  "junshi_"};
    std::set<Text> latest;
    std::set<Text> inCategories;
    for (const char* slug : slugs) {
        SCOPED_TRACE(slug);
        // The empty slug is the all-books listing and fills latest. Every category fills one
        // shared set, so a book listed in two categories fails the duplicate check below.
        std::set<Text>& seen = *slug == '\0' ? latest : inCategories;
        // Starting at a full page lets the first page pass the check that the page before it was
        // full.
        int lastCount = BooksPerListingPage;
        // Pages are read until one lists nothing, up to 19 pages.
        for (int page = 1; page < 20; ++page) {
            TextList entries;
            AllTextsBetween(
                Get(BookSiteBase + "/" + slug + "novel_9_" + std::to_string(page) + ".html"),
                "<div class=\"nrrk\">", "</span>", entries);
            if (entries.Count() == 0) {
                break;
            }
            // Only the last page of a listing may hold fewer than 30 books.
            EXPECT_EQ(lastCount, BooksPerListingPage);
            EXPECT_LE(entries.Count(), BooksPerListingPage);
            lastCount = entries.Count();
            for (const Text& entry : entries.Items()) {
                const Text id = TextBetween(entry, "<a href=\"/book", ".html");
                const Text authorId = TextBetween(entry, "<a href=\"/user", ".html");
                const std::optional<BookFacts> book = FindBook(id);
                ASSERT_TRUE(book) << id;
                EXPECT_EQ(TextBetween(entry, id + ".html\" title=\"", "\""), book->Name);
                EXPECT_EQ(authorId, book->AuthorId);
                EXPECT_EQ(TextBetween(entry, authorId + ".html\" title=\"", "\""), book->Author);
                if (*slug != '\0') {
                    EXPECT_EQ(book->Slug, slug);
                }
                EXPECT_TRUE(seen.insert(id).second) << "listed twice: " << id;
            }
        }
    }
    // Every id from FirstBookId to LastBookId appears once in the latest listing, and the
    // categories together list the same ids.
    EXPECT_EQ(latest.size(), static_cast<std::size_t>(LastBookId - FirstBookId + 1));
    EXPECT_EQ(inCategories, latest);
}

TEST_F(SampleSiteTest, ChapterTitlesThatTripFileNames) {
    using namespace special;
    // Fetches the book's index, then each chapter page in index order, and returns the chapter
    // titles in that order.
    auto titles = [&](int id) {
        std::vector<Text> out;
        const TextList ids = ChapterIds(Get(IndexUrl(id)), id);
        for (const Text& chapterId : ids.Items()) {
            out.push_back(CutChapter(Get(ChapterUrl(id, chapterId))).title);
        }
        return out;
    };

    const std::vector<Text> shared = titles(SharedTitles);
    // A set smaller than the list means at least two chapters share a title.
    EXPECT_LT(std::set<Text>(shared.begin(), shared.end()).size(), shared.size());

    Text all;
    for (const Text& title : titles(PathCharacters)) {
        all += title;
    }
    // Each character that is awkward in a file name, and "..", must appear somewhere in the joined
    // titles.
    for (const char* c : {"/", "\\", ":", "*", "?", "\"", "<", ">", "|", ".."}) {
        EXPECT_NE(FindText(all, c), -1) << c;
    }
    EXPECT_NE(FindText(FindBook(std::to_string(PathCharacters))->Name, "/"), -1);

    const std::vector<Text> awkward = titles(LongAndControlTitles);
    // The name and the first title are each 300 bytes long; the second title holds the control
    // bytes 0x01 and 0x7F.
    EXPECT_EQ(FindBook(std::to_string(LongAndControlTitles))->Name.size(), 300u);
    EXPECT_EQ(awkward.at(0).size(), 300u);
    EXPECT_NE(awkward.at(1).find('\x01'), Text::npos);
    EXPECT_NE(awkward.at(1).find('\x7F'), Text::npos);

    // Whole characters whose second byte is a backslash or a vertical bar.
    const std::vector<Text> trails = titles(PathTrailBytes);
    ASSERT_EQ(trails.size(), 4u);
    EXPECT_EQ(GbkToUtf8(trails.at(0)), "第一章 淺");
    EXPECT_EQ(GbkToUtf8(trails.at(1)), "第二章 東西");
    // Both pairs in the third title have 0x5C, a backslash, as their trail byte; decoding shows
    // they are whole characters, not separators.
    EXPECT_EQ(trails.at(2), "\x81\x5C\x81\x5C");
    EXPECT_EQ(GbkToUtf8(trails.at(2)), "乗乗");
    EXPECT_EQ(GbkToUtf8(FindBook(std::to_string(PathTrailBytes))->Name), "尾字节淺東测试");
}

TEST_F(SampleSiteTest, InvalidGbkBytes) {
    const int id = special::InvalidGbk;
    const Text index = Get(IndexUrl(id));
    // Even the book name holds bytes that do not form valid GBK pairs.
    EXPECT_TRUE(HoldsNonGbkPair(TextBetween(index, "<title>", Gbk("章节目录"))));
    const TextList ids = ChapterIds(index, id);
    // Five chapters: a bad title, bad content, then two pages whose markers are damaged.
    ASSERT_EQ(ids.Count(), 5);
    const Chapter first = CutChapter(Get(ChapterUrl(id, ids.Item(1))));
    EXPECT_TRUE(HoldsNonGbkPair(first.title));
    EXPECT_TRUE(HoldsNonGbkPair(CutChapter(Get(ChapterUrl(id, ids.Item(2)))).content));
    // A stray lead byte before a marker swallows the marker's first byte.
    EXPECT_EQ(CutChapter(Get(ChapterUrl(id, ids.Item(3)))).content, "");
    // The same happens to the title marker, so the title comes back empty.
    EXPECT_EQ(CutChapter(Get(ChapterUrl(id, ids.Item(4)))).title, "");
}

TEST_F(SampleSiteTest, OddIndexPages) {
    using namespace special;
    // An index listing 10,000 chapter links.
    EXPECT_EQ(ChapterIds(Get(IndexUrl(TenThousandChapters)), TenThousandChapters).Count(), 10000);

    // The download benchmarks' books: 2,000 and 300 chapters whose pages are
    // about 4 KB.
    for (const auto& [id, chapters] :
         {std::pair{TwoThousandChapters, 2000}, std::pair{ThreeHundredChapters, 300}}) {
        const TextList longBook = ChapterIds(Get(IndexUrl(id)), id);
        ASSERT_EQ(longBook.Count(), chapters);
        // Samples the first, middle and last chapter; for 300 chapters the middle one is 150.
        for (const int n : {1, chapters / 2, chapters}) {
            const Text page = Get(ChapterUrl(id, longBook.Item(n)));
            // Page sizes between 3000 and 5500 bytes bracket the "about 4 KB".
            EXPECT_GT(page.size(), 3000u) << id << " " << n;
            EXPECT_LT(page.size(), 5500u) << id << " " << n;
            EXPECT_NE(CutChapter(page).content, "") << id << " " << n;
        }
    }

    const TextList repeated = ChapterIds(Get(IndexUrl(RepeatedLinks)), RepeatedLinks);
    // 32 links lead to only 20 distinct ids, so some chapters are linked more than once.
    EXPECT_EQ(repeated.Count(), 32);
    EXPECT_EQ(std::set<Text>(repeated.Items().begin(), repeated.Items().end()).size(), 20u);

    const Text empty = Get(IndexUrl(NoChapters));
    // The page still carries its title, though it lists no chapters.
    EXPECT_EQ(TextBetween(empty, "<title>", Gbk("章节目录")), Gbk("空目录测试"));
    EXPECT_EQ(ChapterIds(empty, NoChapters).Count(), 0);

    const TextList ids = ChapterIds(Get(IndexUrl(MissingContentMarker)), MissingContentMarker);
    ASSERT_EQ(ids.Count(), 3);
    // The first chapter has its content marker; the second has a title but no content marker.
    EXPECT_NE(CutChapter(Get(ChapterUrl(MissingContentMarker, ids.Item(1)))).content, "");
    const Chapter lacking = CutChapter(Get(ChapterUrl(MissingContentMarker, ids.Item(2))));
    EXPECT_NE(lacking.title, "");
    EXPECT_EQ(lacking.content, "");

    // An unknown id, extra digits or a leading zero all get the site's "没有数据" page, while book
    // 1001 does not.
    for (const char* id : {"9999", "123456", "01001"}) {
        EXPECT_NE(FindText(Get(IndexUrl(id)), Gbk("没有数据")), -1) << id;
    }
    EXPECT_EQ(FindText(Get(IndexUrl(1001)), Gbk("没有数据")), -1);
}

TEST_F(SampleSiteTest, SlowRedirectingHeldAndResetPages) {
    using namespace special;
    // Without following it, the loop book's redirect points back at its own index URL, which a
    // client that follows redirects would fetch forever.
    Get(IndexUrl(RedirectLoop), true);
    EXPECT_EQ(lastLocation, "/book" + std::to_string(RedirectLoop) + "_novel.html");
    // A book URL without "_novel" redirects to the book's index page.
    Get(BookSiteBase + "/book1001.html", true);
    EXPECT_EQ(lastLocation, "/book1001_novel.html");

    const auto started = std::chrono::steady_clock::now();
    EXPECT_NE(Get(IndexUrl(Slow)), "");
    // The slow index answers, but only after at least SlowIndexDelay.
    EXPECT_GE(std::chrono::steady_clock::now() - started, SlowIndexDelay);

    // Builds an origin-form GET for chapter n, with no Connection: close, so replies end only by
    // the site closing or by Exchange's quiet time.
    auto request = [](int id, int n) {
        return "GET /book" + std::to_string(id) + "_" + ChapterId(id, n) +
               ".html HTTP/1.1\r\nHost: " + std::string(BookHost) + "\r\n\r\n";
    };
    // Chapter 2 of this book answers normally; chapter 3 sends nothing and leaves the connection
    // open.
    EXPECT_TRUE(
        Exchange(site.Port(), request(ChapterNeverAnswers, 2)).bytes.starts_with("HTTP/1.1 200"));
    const RawReply held = Exchange(site.Port(), request(ChapterNeverAnswers, 3));
    EXPECT_EQ(held.bytes, "");
    EXPECT_FALSE(held.closed);

    // This chapter sends its head and part of its body, then resets the connection.
    const RawReply cut = Exchange(site.Port(), request(ResetChapter, 2));
    EXPECT_TRUE(cut.bytes.starts_with("HTTP/1.1 200"));
    EXPECT_TRUE(cut.reset);
    const std::size_t headEnd = cut.bytes.find("\r\n\r\n");
    // Reads up to ten characters after the 16-character "Content-Length: "; stoul stops at the
    // first non-digit, such as the "\r".
    const std::size_t length =
        std::stoul(cut.bytes.substr(cut.bytes.find("Content-Length: ") + 16, 10));
    ASSERT_NE(headEnd, std::string::npos);
    // The body received after the blank line must be neither empty nor as long as the declared
    // length.
    EXPECT_GT(cut.bytes.size() - headEnd - 4, 0u);
    EXPECT_LT(cut.bytes.size() - headEnd - 4, length);
}

TEST_F(SampleSiteTest, OriginAndProxyForms) {
    const std::string book(BookHost);
    const std::string search(SearchHost);
    // Each request asks the site to close, so no reply waits for a keep-alive.
    auto status = [&](std::string request) {
        request.insert(request.size() - 2, "Connection: close\r\n");
        return Exchange(site.Port(), request).bytes.substr(0, 12);
    };
    EXPECT_EQ(status("GET /book1001_novel.html HTTP/1.1\r\nHost: " + book + "\r\n\r\n"),
              "HTTP/1.1 200");
    // The absolute-form target is the proxy form, and it serves the same page as the origin form.
    EXPECT_EQ(status("GET http://" + book + "/book1001_novel.html HTTP/1.1\r\nHost: " + book +
                     "\r\n\r\n"),
              "HTTP/1.1 200");
    EXPECT_EQ(status("GET http://" + search +
                     "/searchresultnet.aspx?query=%B9%ED HTTP/1.1\r\n"
                     "Host: " +
                     search + "\r\n\r\n"),
              "HTTP/1.1 200");
    // Each host serves its own pages only.
    EXPECT_EQ(status("GET http://" + search + "/book1001_novel.html HTTP/1.1\r\nHost: " + search +
                     "\r\n\r\n"),
              "HTTP/1.1 404");
    EXPECT_EQ(
        status("GET /searchresultnet.aspx?query=%B9%ED HTTP/1.1\r\nHost: " + book + "\r\n\r\n"),
        "HTTP/1.1 404");
    // An unknown path on the right host is 404 too.
    EXPECT_EQ(status("GET /nowhere.html HTTP/1.1\r\nHost: " + book + "\r\n\r\n"), "HTTP/1.1 404");
    // As a proxy it reaches no other host.
    EXPECT_EQ(status("GET http://example.org/ HTTP/1.1\r\nHost: example.org\r\n\r\n"),
              "HTTP/1.1 502");
}

TEST_F(SampleSiteTest, RecordsEachRequestAsItCame) {
    // The head holds a repeated zeta, odd spacing and mixed case. The site must record it byte for
    // byte, up to the last header's CRLF and without the blank line.
    const std::string head =
        "POST /book1001_novel.html?x=1 HTTP/1.1\r\nzeta: 1\r\nHost: " + std::string(BookHost) +
        "\r\nAlpha:  two words \r\nzeta: 3\r\nContent-Length: 5\r\nConnection: close\r\n";
    Exchange(site.Port(), head + "\r\nk=v&w");
    const std::vector<RecordedRequest> requests = site.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Target, "/book1001_novel.html?x=1");
    EXPECT_EQ(r.Head, head);
    EXPECT_EQ(r.Body, "k=v&w");
    // Headers keep their order and their repeats; values are trimmed, so "  two words " becomes
    // "two words".
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"zeta", "1"}, {"Host", std::string(BookHost)}, {"Alpha", "two words"},
        {"zeta", "3"}, {"Content-Length", "5"},         {"Connection", "close"}};
    EXPECT_EQ(r.Headers, headers);
    // HeaderCount ignores case in names: "ZETA" finds both zeta headers.
    EXPECT_EQ(r.HeaderCount("ZETA"), 2);
}

TEST(SampleSiteOptionsTest, CloseAfterEachResponse) {
    // Both requests go out in one send, so the second waits on the same connection.
    const std::string twoRequests = "GET / HTTP/1.1\r\nHost: " + std::string(BookHost) +
                                    "\r\n\r\nGET / HTTP/1.1\r\nHost: " + std::string(BookHost) +
                                    "\r\n\r\n";
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close);
        // The loop's close value fills the second option field.
        SampleSite site(SiteOptions{0, close, true});
        ASSERT_TRUE(site.Start());
        const RawReply reply = Exchange(site.Port(), twoRequests);
        // With close set, the site answers only the first request, marks it Connection: close and
        // closes. Otherwise it answers both and keeps the connection, so Exchange stops on quiet
        // with closed false.
        EXPECT_EQ(CountOf(reply.bytes, "HTTP/1.1 200 OK"), close ? 1 : 2);
        EXPECT_EQ(CountOf(reply.bytes, "Connection: close"), close ? 1 : 0);
        EXPECT_EQ(reply.closed, close);
    }
}

TEST(SampleSiteOptionsTest, AtADistanceANewConnectionCostsOneRoundTripMore) {
    constexpr auto RoundTrip = 250ms;
    SampleSite site(SiteOptions{.RoundTrip = RoundTrip});
    ASSERT_TRUE(site.Start());
    auto timedFetch = [&] {
        const auto started = std::chrono::steady_clock::now();
        // An empty request with no proxy fetches from the site's own base URL.
        EXPECT_NE(FetchBytes(site.BaseUrl() + "/book1001_novel.html", {}).Body, ByteBuffer());
        return std::chrono::steady_clock::now() - started;
    };
    const auto fresh = timedFetch();
    const auto kept = timedFetch();
    const std::vector<RecordedRequest> requests = site.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both requests used one connection, so the second fetch reused the first fetch's connection.
    ASSERT_EQ(requests[0].Connection, requests[1].Connection);
    // With 250 ms, a new connection costs its set-up plus the request, at least 500 ms; the kept
    // one costs at least 250 ms.
    EXPECT_GE(fresh, 2 * RoundTrip);
    EXPECT_GE(kept, RoundTrip);
    EXPECT_LT(kept, fresh);
}

// Starts the program; returns its pid and the first line it printed.
std::pair<pid_t, std::string> RunProgram(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) {
        return {-1, ""};
    }
    const pid_t pid = ::fork();
    // In the child, stdout goes to the pipe's write end before exec; exit code 127 means exec
    // failed.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // args is taken by value, so data() of its strings gives writable char pointers that live
        // until execv.
        std::vector<char*> argv{const_cast<char*>(SAMPLE_SITE_PROGRAM)};
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(SAMPLE_SITE_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    // Reads a byte at a time until a newline, end of file or 10 s without output, so a child that
    // prints nothing yields an empty line.
    while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    return {pid, line};
}

int ExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Returns -1 when the child did not exit normally, such as when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SampleSiteProgramTest, PrintsItsPortServesAndStopsOnTerm) {
    // Port 0 lets the system pick a free port, which the program prints on its first line.
    auto [pid, line] = RunProgram({"--port", "0"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
    // The port is the text after the last colon.
    const int port = std::stoi(line.substr(line.rfind(':') + 1));
    const RawReply reply =
        Exchange(port, "GET / HTTP/1.1\r\nHost: " + std::string(BookHost) + "\r\n\r\n");
    EXPECT_NE(reply.bytes.find(Gbk("幻侠小说网")), std::string::npos);
    ::kill(pid, SIGTERM);
    // On SIGTERM the program stops and exits with code 0.
    EXPECT_EQ(ExitCode(pid), 0);
}

TEST(SampleSiteProgramTest, StandsARoundTripAway) {
    auto [pid, line] = RunProgram({"--rtt", "200"});
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
    const auto started = std::chrono::steady_clock::now();
    const RawReply reply = Exchange(
        std::stoi(line.substr(line.rfind(':') + 1)),
        "GET / HTTP/1.1\r\nHost: " + std::string(BookHost) + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(reply.bytes.starts_with("HTTP/1.1 200"));
    // A new connection: its set-up and the request, two round trips.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(ExitCode(pid), 0);

    // A negative, non-numeric or over-10000 rtt makes the program exit with code 2.
    for (const char* bad : {"-1", "x", "10001"}) {
        EXPECT_EQ(ExitCode(RunProgram({"--rtt", bad}).first), 2) << bad;
    }
}

TEST(SampleSiteProgramTest, RefusesAPortInUse) {
    SampleSite site;
    ASSERT_TRUE(site.Start());
    auto [pid, line] = RunProgram({"--port", std::to_string(site.Port())});
    // With the port already held by another site, the program prints nothing and exits with code
    // 1.
    EXPECT_EQ(line, "");
    EXPECT_EQ(ExitCode(pid), 1);
}

}  // namespace
