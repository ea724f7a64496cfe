#include "net/check_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <tuple>
#include <vector>

#include "net/root_fetches.h"

namespace vantoip {
namespace {

using O = CheckOutcome;
constexpr char kBody[] = "Microsoft Connect Test";

TEST(CheckPage, DefaultsReplacementsAndRequestTexts) {
  const CheckPage standard = CheckPageFrom(nullptr, "");
  EXPECT_EQ(ProxyGetRequest(standard),
            "GET http://www.msftconnecttest.com/connecttest.txt HTTP/1.1\r\nHost: www.msftconnecttest.com\r\n"
            "Connection: close\r\n\r\n");
  EXPECT_EQ(standard.expectedBody, kBody);

  const CheckPage local = CheckPageFrom("HTTP://127.0.0.1:8123/check?x=1#part", "ok");
  EXPECT_EQ(ProxyGetRequest(local),
            "GET http://127.0.0.1:8123/check?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8123\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(local.expectedBody, "ok");
  EXPECT_EQ(CheckPageFrom("http://example.org", nullptr).path, "/");
  // Through a SOCKS tunnel the GET is in origin form; an HTTP proxy's credentials go in a header (RFC 7617).
  EXPECT_EQ(TunnelGetRequest(local), "GET /check?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8123\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ProxyAuthorization("Aladdin", "open sesame"), "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
  EXPECT_EQ(ProxyAuthorization("a", ""), "Proxy-Authorization: Basic YTo=\r\n");
  EXPECT_EQ(ProxyAuthorization("ab", ""), "Proxy-Authorization: Basic YWI6\r\n");
  EXPECT_EQ(ProxyAuthorization("", "x"), "");
  EXPECT_EQ(ProxyConnectRequest(local, ProxyAuthorization("a", "")),
            "CONNECT cp.cloudflare.com:443 HTTP/1.1\r\nHost: cp.cloudflare.com:443\r\nProxy-Authorization: Basic YTo=\r\n\r\n");

  // Anything but a plain http address would give a request the proxy cannot take: the default is used.
  for (const char* bad : {"https://example.org/", "example.org/x", "http://:80/", "http://a:0/", "http://a:65536/",
                          "http://a b/", "http://user@host/", "http://host/a b", "http://host/\r\nX: 1"})
    EXPECT_EQ(ProxyGetRequest(CheckPageFrom(bad, nullptr)), ProxyGetRequest(standard)) << bad;

  // The judges: httpbin.org's, then azenv.net's, unless VANTOIP_CHECK_JUDGE_URL
  // names one; the token goes in the query and in a header of ours.
  const std::vector<JudgePage> judges = JudgesFrom(nullptr);
  ASSERT_EQ(judges.size(), 2u);
  EXPECT_EQ(judges[0].host + judges[0].path + " " + judges[1].host + judges[1].path, "httpbin.org/get azenv.net/");
  EXPECT_EQ(JudgesFrom("https://judge.test/").size(), 2u);
  const JudgePage judge = JudgesFrom("http://127.0.0.1:8125/judge?x=1").at(0);
  EXPECT_EQ(JudgeRequest(judge, "ab12", true, ProxyAuthorization("a", "")),
            "GET http://127.0.0.1:8125/judge?x=1&vantoip=ab12 HTTP/1.1\r\nHost: 127.0.0.1:8125\r\n"
            "X-Vantoip-Token: ab12\r\nProxy-Authorization: Basic YTo=\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(JudgeRequest(judges[0], "ab12", false, ProxyAuthorization("a", "")),  // no credentials but a proxy's
            "GET /get?vantoip=ab12 HTTP/1.1\r\nHost: httpbin.org\r\nX-Vantoip-Token: ab12\r\nConnection: close\r\n\r\n");
}

TEST(CheckPage, HttpsPageAndItsRequests) {
  CheckPage page = CheckPageFrom(nullptr, nullptr);
  EXPECT_EQ(page.https.status, 204);
  EXPECT_EQ(ProxyConnectRequest(page), "CONNECT cp.cloudflare.com:443 HTTP/1.1\r\nHost: cp.cloudflare.com:443\r\n\r\n");
  EXPECT_EQ(HttpsGetRequest(page), "GET /generate_204 HTTP/1.1\r\nHost: cp.cloudflare.com\r\nConnection: close\r\n\r\n");

  page.https = HttpsPageFrom("HTTPS://vantoip.test:8443/ok?x", nullptr);  // another page answers 200
  EXPECT_EQ(page.https.status, 200);
  EXPECT_EQ(ProxyConnectRequest(page), "CONNECT vantoip.test:8443 HTTP/1.1\r\nHost: vantoip.test:8443\r\n\r\n");
  EXPECT_EQ(HttpsGetRequest(page), "GET /ok?x HTTP/1.1\r\nHost: vantoip.test:8443\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(HttpsPageFrom("https://a.test/", "302").status, 302);
  for (const char* status : {"", "20", "2040", "600", "099", "abc"})
    EXPECT_EQ(HttpsPageFrom("https://a.test/", status).status, 200) << status;
  for (const char* bad : {"http://a.test/", "https://a b/", "https://a.test:0/", "https://a.test/\r\n"}) {
    const HttpsPage fallback = HttpsPageFrom(bad, "200");
    EXPECT_EQ(fallback.host, "cp.cloudflare.com") << bad;
    EXPECT_EQ(fallback.status, 200) << bad;  // a named status holds for the default page too
  }
}

TEST(CheckPage, ResultTexts) {
  const std::vector<std::pair<CheckResult, std::string>> texts = {
      {{O::NotChecked, 0}, ""},           {{O::Checking, 0}, "检测中…"},        {{O::Passed, 123}, "123 ms"},
      {{O::PassedHttpOnly, 7}, "7 ms 仅HTTP"}, {{O::HttpsFailed, 8}, "8 ms HTTPS失败"},
      {{O::CertificateError, 9}, "9 ms 证书错误"}, {{O::TimedOut, 0}, "超时"},           {{O::Refused, 0}, "拒绝"},
      {{O::Unresolved, 0}, "无法解析"}, {{O::Unreachable, 0}, "网络不可达"},
      {{O::WrongContent, 0}, "内容错误"}, {{O::InvalidResponse, 0}, "无效响应"},
  };
  for (const auto& [result, text] : texts) {
    EXPECT_EQ(CheckResultText(result), text);
    const bool timed = text.find(" ms") != std::string::npos;
    EXPECT_EQ(HasTime(result), timed) << text;
    EXPECT_EQ(IsPass(result), timed && result.outcome != O::CertificateError) << text;
  }
  EXPECT_EQ(CheckResultText({O::Checking, 0}), "\xBC\xEC\xB2\xE2\xD6\xD0\xA1\xAD");  // GBK, with its ellipsis
}

struct Answer {
  const char* name;
  std::string bytes;
  O whole;                // after all bytes (and before any close)
  O closed;               // after the close
  std::size_t decidedAt;  // bytes seen when decided; 0: at the close
};

std::string Head(const std::string& lines) { return "HTTP/1.1 200 OK\r\n" + lines + "\r\n"; }

std::vector<Answer> Answers() {
  const std::string cl = "Content-Length: 22\r\n";
  const std::string pass = Head(cl) + kBody;
  std::string headerFlood = "HTTP/1.1 200 OK\r\n";
  while (headerFlood.size() < 2 * kMaxAnswerBytes) headerFlood += "X-Pad: 0123456789\r\n";
  const std::string chunked = Head("Transfer-Encoding: Chunked\r\n") + "a;x=1\r\nMicrosoft \r\nC\r\nConnect Test\r\n0\r\n";
  const std::string twoLengths = Head(cl + "Content-Length: 23\r\n");
  const std::string lengthAndChunked = Head("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + "16\r\n" + kBody + "\r\n0\r\n";
  return {
      {"length", pass, O::Passed, O::Passed, pass.size()},
      {"length, trailing bytes ignored", pass + "junk", O::Passed, O::Passed, pass.size()},
      {"bare line ends", "HTTP/1.0 200 OK\nContent-Length:22\n\n" + std::string(kBody), O::Passed, O::Passed, 57},
      {"chunked", chunked + "\r\n", O::Passed, O::Passed, chunked.size()},
      {"chunked overrides length", lengthAndChunked, O::Passed, O::Passed, lengthAndChunked.size()},
      {"ended by the close", Head("") + kBody, O::Checking, O::Passed, 0},
      {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + pass, O::Passed, O::Passed, 25 + pass.size()},
      {"redirect, status line unfinished", "HTTP/1.1 302", O::Checking, O::WrongContent, 0},
      {"redirect", "HTTP/1.1 302 Found\r\nLocation: http://portal/\r\n\r\n", O::WrongContent, O::WrongContent, 13},
      {"407", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", O::WrongContent, O::WrongContent, 13},
      {"login page", Head("") + "<html><form>login", O::WrongContent, O::WrongContent, Head("").size() + 1},
      {"longer page", Head("") + kBody + "<script>", O::WrongContent, O::WrongContent, Head("").size() + 23},
      {"other length", Head("Content-Length: 104857600\r\n"), O::WrongContent, O::WrongContent, 46},
      {"two lengths", twoLengths + kBody, O::WrongContent, O::WrongContent, twoLengths.size()},
      {"chunk beyond the page", Head("Transfer-Encoding: chunked\r\n") + "17\r\n", O::WrongContent, O::WrongContent, 0},
      {"bad chunk size", Head("Transfer-Encoding: chunked\r\n") + "zz\r\n", O::WrongContent, O::WrongContent, 0},
      {"chunk without its line end", Head("Transfer-Encoding: chunked\r\n") + "16\r\n" + kBody + "xx", O::WrongContent,
       O::WrongContent, 0},
      {"closed halfway", Head(cl) + "Microsoft", O::Checking, O::WrongContent, 0},
      {"status line without line end", "HTTP/1.1 200 OK", O::Checking, O::WrongContent, 0},
      {"header flood", headerFlood, O::WrongContent, O::WrongContent, kMaxAnswerBytes},
      {"endless header line", Head("X: " + std::string(9000, 'y')), O::WrongContent, O::WrongContent, 17 + 8193},
      {"garbage", "\x16\x03\x01\x02\x00", O::InvalidResponse, O::InvalidResponse, 1},
      {"html without status", "<html>", O::InvalidResponse, O::InvalidResponse, 1},
      {"bad version", "HTTP/x 200 OK\r\n", O::InvalidResponse, O::InvalidResponse, 6},
      {"version without its minor digit", "HTTP/1. 201 OK\r\n", O::InvalidResponse, O::InvalidResponse, 8},
      {"version of three digits", "HTTP/1.10 200 OK\r\n", O::InvalidResponse, O::InvalidResponse, 9},
      {"two-digit status", "HTTP/1.1 20 OK\r\n", O::InvalidResponse, O::InvalidResponse, 12},
      {"cut before HTTP/", "HTT", O::Checking, O::InvalidResponse, 0},
      {"nothing", "", O::Checking, O::Refused, 0},
  };
}

TEST(ResponseClassifier, EveryAnswerInItsClassAsEarlyAsItCanBeKnown) {
  for (const Answer& answer : Answers()) {
    SCOPED_TRACE(answer.name);
    ResponseClassifier whole(kBody), bytewise(kBody);
    EXPECT_EQ(whole.Feed(answer.bytes), answer.whole);
    std::size_t decidedAt = 0;
    for (char c : answer.bytes)
      if (bytewise.Feed(std::string_view(&c, 1)) != O::Checking && !decidedAt) decidedAt = bytewise.BytesSeen();
    EXPECT_EQ(bytewise.Outcome(), answer.whole);
    if (answer.decidedAt) {
      EXPECT_EQ(decidedAt, answer.decidedAt);
    }
    EXPECT_EQ(whole.Close(), answer.closed);
    EXPECT_LE(whole.BytesSeen(), kMaxAnswerBytes);
    // Kept for the judge: any whole 200 answer passes with its body as it came.
    ResponseClassifier keeping = ResponseClassifier::Keeping();
    keeping.Feed(answer.bytes);
    if (answer.closed == O::Passed) {
      EXPECT_EQ(keeping.Close(), O::Passed);
      EXPECT_EQ(keeping.Body(), kBody);
    }
  }
  ResponseClassifier other = ResponseClassifier::Keeping();
  other.Feed(Head("Content-Length: 5\r\n") + "hello");
  EXPECT_EQ(other.Outcome(), O::Passed);
  EXPECT_EQ(other.Body(), "hello");
}

TEST(ResponseClassifier, ConnectAnswers) {
  const std::vector<std::tuple<std::string, O, std::string>> answers = {
      {"HTTP/1.0 200 Connection established\r\n\r\n", O::Passed, ""},
      {"HTTP/1.1 200 OK\r\nProxy-Agent: x\r\n\r\n\x16\x03\x03", O::Passed, "\x16\x03\x03"},  // TLS follows at once
      {"HTTP/1.1 204\n\n", O::Passed, ""},
      {"HTTP/1.1 201 Created\r\n\r\n", O::Passed, ""},  // any 2xx opens the tunnel
      {"HTTP/1. 201 OK\r\n\r\n", O::InvalidResponse, ""},
      {"HTTP/1.1 200\r\n", O::Checking, ""},  // the head has not ended
      {"HTTP/1.1 405 Method Not Allowed\r\n\r\n", O::WrongContent, ""},
      {"HTTP/1.1 302 Found\r\n", O::WrongContent, ""},
      {"HTTP/1.1 20", O::Checking, ""},
      {"SSH-2.0\r\n", O::InvalidResponse, ""},
      {"HTTP/1.1 200 OK\r\n" + std::string(kMaxAnswerBytes, 'x'), O::InvalidResponse, ""},
  };
  for (const auto& [bytes, outcome, tunnel] : answers) {
    ConnectClassifier whole, bytewise;
    EXPECT_EQ(whole.Feed(bytes), outcome) << bytes.substr(0, 40);
    EXPECT_EQ(whole.Tunnel(), tunnel);
    for (char c : bytes) bytewise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(bytewise.Outcome(), outcome);
  }

  for (const auto& [bytes, expected, outcome] : std::vector<std::tuple<std::string, int, O>>{
           {"HTTP/1.1 204 No Content\r\n", 204, O::Passed},
           {"HTTP/1.1 200 OK\r\n", 204, O::HttpsFailed},
           {"HTTP/1.1 200 OK\r\n", 200, O::Passed},
           {"<html>", 200, O::HttpsFailed},
           {"HTTP/1.1 2", 200, O::Checking},
       }) {
    HttpsAnswerClassifier https(expected);
    EXPECT_EQ(https.Feed(bytes), outcome) << bytes;
  }
}

// A missing root is fetched once a run for its issuer, on a thread that is
// not the asker's; checks meeting it meanwhile wait for that one fetch.
TEST(RootFetches, OneFetchAnIssuerOffTheAskersThreadAndBoundedInNumber) {
  std::vector<std::thread> threads;
  RootFetches fetches([&](std::function<void()> work) {
    threads.emplace_back(std::move(work));
    return true;
  });
  std::atomic<int> fetched{0};
  std::atomic<bool> release{false};
  std::thread::id fetchedOn;
  const std::thread::id asker = std::this_thread::get_id();
  const auto fetch = [&] {
    fetchedOn = std::this_thread::get_id();
    while (!release) std::this_thread::yield();
    ++fetched;
  };
  EXPECT_TRUE(fetches.Fetching("issuer A", fetch));
  EXPECT_TRUE(fetches.Fetching("issuer A", fetch));  // the same fetch, not a second
  release = true;
  threads[0].join();
  EXPECT_EQ(fetched, 1);
  EXPECT_NE(fetchedOn, asker);
  EXPECT_FALSE(fetches.Fetching("issuer A", fetch));  // done: judged again, never fetched again
  EXPECT_EQ(threads.size(), 1u);

  for (std::size_t i = 1; i < RootFetches::kMaxIssuers; ++i) fetches.Fetching("issuer " + std::to_string(i), [] {});
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  EXPECT_EQ(threads.size(), RootFetches::kMaxIssuers);
  EXPECT_FALSE(fetches.Fetching("one issuer too many", fetch));
  EXPECT_EQ(threads.size(), RootFetches::kMaxIssuers);

  RootFetches noThreads([](std::function<void()>) { return false; });
  EXPECT_FALSE(noThreads.Fetching("issuer A", fetch));  // judged as it stands, never waited for
}

}  // namespace
}  // namespace vantoip
