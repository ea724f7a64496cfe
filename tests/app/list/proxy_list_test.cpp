// The list run on real threads against in-memory pages and a stand-in window
// thread: order of writes, numbering, merging of sources, superseding runs.
#include "app/list/proxy_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "app/main_window_controls.h"
#include "app/main_window_layout.h"
#include "tests/support/memory_controls.h"
#include "web/visit_web_page.h"

namespace vantoip {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A source served from memory. Rows of a "row page" are lines "<td>a|b|c|d|e";
// a page may be held back until the test releases it.
struct Source {
  bool fetched = true;
  std::string body;
  std::shared_future<void> release;
  std::chrono::milliseconds perRowGroup{0};  // how long reading each cell of a row takes
};

// The pages of every address; the n-th fetch of an address gets its n-th
// page (the last one again and again).
struct Pages {
  std::mutex mutex;
  std::map<std::string, std::vector<Source>> byUrl;
  std::map<std::string, std::size_t> fetches;
  Source Next(const std::string& url) {
    std::lock_guard lock(mutex);
    const std::vector<Source>& pages = byUrl.at(url);
    return pages[std::min(fetches[url]++, pages.size() - 1)];
  }
  std::size_t Fetches(const std::string& url) {
    std::lock_guard lock(mutex);
    return fetches[url];
  }
};

class MemoryPageReader : public PageReader {
 public:
  explicit MemoryPageReader(Pages& pages) : pages_(pages) {}
  ListPage Fetch(const std::string& url) override {
    const Source source = pages_.Next(url);
    if (source.release.valid()) source.release.wait();
    perRowGroup_ = source.perRowGroup;
    return {source.fetched, ByteBlock(source.body.begin(), source.body.end())};
  }
  // As the system's conversion does, the text ends at the first NUL byte.
  std::string Decode(const ByteBlock& body) override {
    return std::string(body.begin(), std::find(body.begin(), body.end(), 0));
  }
  int MatchRows(const std::string& text) override {
    rows_.clear();
    for (std::size_t at = text.find("<td>"); at != std::string::npos; at = text.find("<td>", at + 1)) {
      const std::size_t from = at + 4, end = text.find('\n', from);
      const std::string row = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
      std::vector<std::string> groups;
      for (std::size_t start = 0;;) {
        const std::size_t bar = row.find('|', start);
        groups.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      groups.resize(5);
      rows_.push_back(groups);
    }
    return static_cast<int>(rows_.size());
  }
  std::string RowGroup(int row, int group) override {
    std::this_thread::sleep_for(perRowGroup_);
    return rows_.at(row - 1).at(group - 1);
  }

 private:
  Pages& pages_;
  std::chrono::milliseconds perRowGroup_{0};
  std::vector<std::vector<std::string>> rows_;
};

struct ProxyListTest : ::testing::Test {
  Pages pages;
  std::shared_ptr<test::MemoryControls> controls = std::make_shared<test::MemoryControls>(MainWindowLayout());
  test::UiThread ui;
  test::RealThreads threads;

  ProxyListTest() { ui.Serve(*controls); }
  std::unique_ptr<ProxyListReader> Reader(std::vector<std::string> urls,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return std::make_unique<ProxyListReader>(
        FixedSources(std::move(urls)), [this] { return std::make_unique<MemoryPageReader>(pages); }, threads, timeout);
  }
  // The run and its sources, without waiting for the window's thread.
  void RunToEnd(ProxyListReader& reader) {
    reader.ReadProxyList(controls);
    threads.JoinAll();
  }
  void Serve(const std::string& url, std::vector<Source> served) { pages.byUrl[url] = std::move(served); }
  Rows ListRows() {
    Rows rows = controls->rows;
    for (auto& row : rows) row.resize(6);
    return rows;
  }
};

TEST(ListStatus, OnlyA2xxStatusLineCountsAsFetched) {
  EXPECT_TRUE(IsSuccessStatus("HTTP/1.1 200 OK\r\nA: b"));
  EXPECT_TRUE(IsSuccessStatus("HTTP/1.0 204 No Content"));
  EXPECT_FALSE(IsSuccessStatus("HTTP/1.1 404 Not Found"));
  EXPECT_FALSE(IsSuccessStatus("HTTP/1.1 302 Found"));
  EXPECT_FALSE(IsSuccessStatus(std::string(5000, ' ')));  // what a failed request leaves
  EXPECT_FALSE(IsSuccessStatus("HTTP/1.1 2"));
  EXPECT_FALSE(IsSuccessStatus(""));
}

TEST_F(ProxyListTest, OneRowPageEmptiesTheListThenWritesEachRowInOrderThenTheTitle) {
  Serve("a", {{true, "<td>192.0.2.1|8080|x|80%|t1\n<td>192.0.2.2|3128|y|7%|t2\n<td>192.0.2.1|8080|z|1%|t3\n"}});
  controls->rows = {{"old"}};
  auto reader = Reader({"a"});
  RunToEnd(*reader);
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "192.0.2.1", "8080", "x", "80%", "t1"}, {"2", "192.0.2.2", "3128", "y", "7%", "t2"}}));
  EXPECT_EQ(controls->rows[0].at(kProtocolColumn), "HTTP");  // a row page's proxies are of its source's
  EXPECT_EQ(controls->titles, (std::vector<std::string>{"正在读取......请稍等", "读取完毕"}));
  EXPECT_EQ(reader->LastPageText(), pages.byUrl["a"][0].body);
}

TEST_F(ProxyListTest, APageWithoutRowsIsReadAsAPlainList) {
  Serve("a", {{true, "# list\r\n192.0.2.7:80\r\nhttp://proxy.example:3128 extra\r\n"}});
  auto reader = Reader({"a"});
  RunToEnd(*reader);
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "192.0.2.7", "80", "", "", ""}, {"2", "proxy.example", "3128", "", "", ""}}));
  EXPECT_EQ(controls->titles.back(), "读取完毕");
}

// 协议 from each entry's scheme, else from the source's file name, else HTTP
// assumed; the same host:port under another protocol is another row, under
// the same one not. Whether it was stated and the credentials stay unseen.
TEST_F(ProxyListTest, EachRowShowsItsProtocol) {
  Serve("https://lists.example/proxies/socks5.txt?v=2",
        {{true, "1.2.3.4:1080\nhttp://1.2.3.4:1080\nsocks4a://1.2.3.4:1080\nsocks5://1.2.3.4:1080\n"}});
  Serve("https://lists.example/all.txt", {{true, "5.6.7.8:80\nsocks5://u:p%40ss@5.6.7.8:80\n"}});
  const auto seen = [&](const std::string& source) {
    auto reader = Reader({source});
    RunToEnd(*reader);
    ui.Drain();
    std::vector<std::string> rows;
    for (int row = 0; row < static_cast<int>(controls->rows.size()); ++row)
      rows.push_back(controls->GetCellText({}, row, kProtocolColumn) + " " +
                     controls->GetCellText({}, row, kProtocolStatedColumn) + " " +
                     controls->GetCellText({}, row, kCredentialsColumn));
    return rows;
  };
  EXPECT_EQ(seen("https://lists.example/proxies/socks5.txt?v=2"),
            (std::vector<std::string>{"SOCKS5 1 ", "HTTP 1 ", "SOCKS4 1 "}));
  EXPECT_EQ(seen("https://lists.example/all.txt"), (std::vector<std::string>{"HTTP  ", "SOCKS5 1 u:p%40ss"}));
  EXPECT_EQ(ProtocolOfSource("https://cdn.example/gh/a/b@main/socks4.txt"), ProxyProtocol::kSocks4);
  EXPECT_EQ(ProtocolOfSource("https://socks5.example/http.txt"), ProxyProtocol::kHttp);  // the path's last segment decides
  EXPECT_EQ(ProtocolOfSource("https://socks5.example/proxies.txt"), std::nullopt);
}

// The plain reader gets the page's bytes: lines past a NUL byte count, and a
// page cut at the size limit loses its cut last line (its decoded text, without
// the byte order mark, is shorter than the limit).
TEST_F(ProxyListTest, APageWithACellButNoRowIsReadAsAPlainListFromItsBytes) {
  Serve("nul", {{true, "# <td \n192.0.2.7:80\n" + std::string(1, '\0') + "\n192.0.2.8:8080\n"}});
  std::string cut = "\xEF\xBB\xBF# <td \n192.0.2.9:81\n#";
  cut.resize(kMaxBodyBytes - 11, 'x');
  cut += "\n1.2.3.4:80";  // "…:8080" as served
  Serve("cut", {{true, cut}});
  auto reader = Reader({"nul"});
  RunToEnd(*reader);
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "192.0.2.7", "80", "", "", ""}, {"2", "192.0.2.8", "8080", "", "", ""}}));
  auto cutReader = Reader({"cut"});
  RunToEnd(*cutReader);
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "192.0.2.9", "81", "", "", ""}}));
}

// The sources are asked at every run's start: an edited file counts from the next refresh.
TEST_F(ProxyListTest, EveryRunReadsTheSourcesAnewAndStopsAtTheRowLimit) {
  Serve("first", {{true, "192.0.2.1:80\n"}});
  std::string many;
  for (int i = 0; i < kMaxRowsPerRun + 10; ++i)
    many += "10." + std::to_string(i >> 16) + "." + std::to_string(i >> 8 & 255) + "." + std::to_string(i & 255) + ":80\n";
  Serve("many", {{true, many}});
  Serve("more", {{true, "192.0.2.2:80\n"}});
  std::vector<ProxySource> urls = {{"first"}};
  std::string note;
  ProxyListReader reader([&] { return ProxySourceList{urls, note}; },
                         [this] { return std::make_unique<MemoryPageReader>(pages); }, threads);
  RunToEnd(reader);
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "192.0.2.1", "80", "", "", ""}}));
  urls = {{"many"}, {"more"}};
  note = kSourcesFileTooLarge;
  RunToEnd(reader);
  ui.Drain();
  EXPECT_EQ(controls->rows.size(), static_cast<std::size_t>(kMaxRowsPerRun));
  EXPECT_EQ(controls->titles.back(), "读取完毕（已达上限 200000 个，来源文件过大，已忽略）");
}

TEST_F(ProxyListTest, FailedSourcesAreCountedInTheTitleAndAnswersWithoutRowsAreNot) {
  Serve("ok", {{true, "192.0.2.1:80\n"}});
  Serve("empty", {{true, ""}});
  Serve("down", {{false, ""}});
  auto some = Reader({"ok", "down", "empty"});
  RunToEnd(*some);
  ui.Drain();
  EXPECT_EQ(controls->titles.back(), "读取完毕（1个来源读取失败）");
  EXPECT_EQ(controls->rows.size(), 1u);

  auto all = Reader({"down", "down"});
  RunToEnd(*all);
  ui.Drain();
  EXPECT_EQ(controls->titles.back(), "读取失败");
  EXPECT_TRUE(controls->rows.empty());  // emptied first, as every run does
}

// A list whose address fails is read from its mirror, and counts as read.
TEST_F(ProxyListTest, ASourceThatFailsIsReadFromItsMirror) {
  Serve("down", {{false, ""}});
  Serve("mirror", {{true, "192.0.2.1:80\n"}});
  ProxyListReader reader([] { return ProxySourceList{{{"down", "mirror"}, {"down", "down"}}, ""}; },
                         [this] { return std::make_unique<MemoryPageReader>(pages); }, threads);
  RunToEnd(reader);
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "192.0.2.1", "80", "", "", ""}}));
  EXPECT_EQ(controls->titles.back(), "读取完毕（1个来源读取失败）");
}

TEST_F(ProxyListTest, SourcesMergeInArrivalOrderWithoutRepeatsNumberedOnAcrossThem) {
  std::promise<void> slowArrives;
  Serve("slow", {{true, "<td>10.0.0.1|1|s|1%|t\n<td>10.0.0.9|9|s|9%|t\n", slowArrives.get_future().share()}});
  Serve("fast", {{true, "10.0.0.9:9\n10.0.0.2:2\n"}});
  auto reader = Reader({"slow", "fast"});
  std::thread run([&] { reader->ReadProxyList(controls); });
  // The fast source's rows show while the slow one is still out.
  for (int i = 0; i < 500 && controls->GetCellText(main_window::kProxyList, 1, 1).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "10.0.0.9", "9", "", "", ""}, {"2", "10.0.0.2", "2", "", "", ""}}));
  EXPECT_EQ(controls->titles.back(), "正在读取......请稍等");
  slowArrives.set_value();
  run.join();
  threads.JoinAll();
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "10.0.0.9", "9", "", "", ""},
                              {"2", "10.0.0.2", "2", "", "", ""},
                              {"3", "10.0.0.1", "1", "s", "1%", "t"}}));
  EXPECT_EQ(controls->titles.back(), "读取完毕");
}

TEST_F(ProxyListTest, ASourceStillOutAtTheDeadlineFailsAndItsLateRowsStayOut) {
  std::promise<void> hangingArrives;
  Serve("hangs", {{true, "10.0.0.5:5\n", hangingArrives.get_future().share()}});
  Serve("ok", {{true, "10.0.0.1:1\n"}});
  auto reader = Reader({"hangs", "ok"}, std::chrono::milliseconds(200));
  reader->ReadProxyList(controls);  // returns at the deadline
  ui.Drain();
  EXPECT_EQ(controls->titles.back(), "读取完毕（1个来源读取失败）");
  hangingArrives.set_value();
  threads.JoinAll();
  ui.Drain();
  EXPECT_EQ(ListRows(), (Rows{{"1", "10.0.0.1", "1", "", "", ""}}));
  EXPECT_EQ(controls->titles.back(), "读取完毕（1个来源读取失败）");
}

// The deadline passes while a source's rows go out: they show, so it has not failed.
TEST_F(ProxyListTest, ASourceWhoseRowsAreShownNeverFailsAtTheDeadline) {
  Serve("slow rows", {{true, "<td>10.0.0.1|1|a|1%|t\n<td>10.0.0.2|2|b|2%|t\n<td>10.0.0.3|3|c|3%|t\n", {},
                       std::chrono::milliseconds(20)}});
  auto reader = Reader({"slow rows"}, std::chrono::milliseconds(100));
  RunToEnd(*reader);
  ui.Drain();
  EXPECT_EQ(controls->rows.size(), 3u);
  EXPECT_EQ(controls->titles.back(), "读取完毕");
}

TEST_F(ProxyListTest, ANewerRunSupersedesAnOlderOneWhosePageArrivesLater) {
  std::promise<void> oldPageArrives;
  std::string oldPage, newPage;
  for (int i = 1; i <= 300; ++i) oldPage += "<td>10.1.0." + std::to_string(i) + "|1|o|1%|t\n";
  for (int i = 1; i <= 3; ++i) newPage += "<td>10.2.0." + std::to_string(i) + "|2|n|2%|t\n";
  Serve("list", {{true, oldPage, oldPageArrives.get_future().share()}, {true, newPage}});
  auto reader = Reader({"list"});
  std::thread older([&] { reader->ReadProxyList(controls); });
  for (int i = 0; i < 500 && pages.Fetches("list") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ui.Drain();  // the older run's title has shown: a write still queued would be dropped by the newer run
  reader->ReadProxyList(controls);  // the newer run ends while the older one waits for its page
  ui.Drain();
  ASSERT_EQ(controls->rows.size(), 3u);
  oldPageArrives.set_value();
  older.join();
  threads.JoinAll();
  ui.Drain();
  // The older run's rows and title, written after the newer run began, never showed.
  EXPECT_EQ(controls->rows.size(), 3u);
  EXPECT_EQ(controls->GetCellText(main_window::kProxyList, 2, 1), "10.2.0.3");
  EXPECT_EQ(controls->titles,
            (std::vector<std::string>{"正在读取......请稍等", "正在读取......请稍等", "读取完毕"}));
  EXPECT_EQ(reader->LastPageText(), newPage);
}

TEST_F(ProxyListTest, WritesQueuedByARunThatIsSupersededBeforeTheyRunAreDropped) {
  Serve("list", {{true, "<td>10.1.0.1|1|o|1%|t\n"}, {true, "<td>10.2.0.1|2|n|2%|t\n<td>10.2.0.2|2|n|2%|t\n"}});
  auto reader = Reader({"list"});
  std::promise<void> windowFree;
  ui.Post([free = windowFree.get_future().share()] { free.wait(); });  // the window's thread is busy
  RunToEnd(*reader);  // every write of the older run waits in the queue...
  reader->ReadProxyList(controls);  // ...when the newer run begins
  threads.JoinAll();
  windowFree.set_value();
  ui.Drain();
  EXPECT_EQ(controls->titles, (std::vector<std::string>{"正在读取......请稍等", "读取完毕"}));
  EXPECT_EQ(ListRows(), (Rows{{"1", "10.2.0.1", "2", "n", "2%", "t"}, {"2", "10.2.0.2", "2", "n", "2%", "t"}}));
}

}  // namespace
}  // namespace vantoip
