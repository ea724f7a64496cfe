#include "app/list/plain_proxy_list.h"
#include "app/list/proxy_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>

#include "app/notepad_text.h"
#include "web/visit_web_page.h"

namespace vantoip {

// In the namespace of the type, where the test framework looks for it.
void PrintTo(const ProxyAddress& row, std::ostream* out) {
  *out << ProtocolName(row.protocol) << (row.protocolStated ? "" : "?") << " " << row.host << ":" << row.port;
  if (!row.user.empty()) *out << " user " << row.user;
  if (!row.country.empty()) *out << " in " << row.country;
}

namespace {

using namespace std::string_literals;
using Rows = std::vector<ProxyAddress>;

ProxyAddress Stated(ProxyAddress row, ProxyProtocol protocol) {
  row.protocol = protocol;
  row.protocolStated = true;
  return row;
}

// Each line alone: the row it gives, or none.
TEST(PlainProxyList, EachLineGivesItsFirstAddressOrNone) {
  const std::vector<std::pair<std::string, std::optional<ProxyAddress>>> lines = {
      {"1.2.3.4:80", ProxyAddress{"1.2.3.4", "80"}},
      {"  \t5.6.7.8:8080 \t\r", ProxyAddress{"5.6.7.8", "8080"}},
      {"http://proxy-1.example.com:03128", Stated({"proxy-1.example.com", "3128"}, ProxyProtocol::kHttp)},
      {"HTTPS://9.9.9.9:3128", Stated({"9.9.9.9", "3128"}, ProxyProtocol::kHttp)},  // an HTTP proxy that tunnels
      {"socks4a://9.9.9.9:1080", Stated({"9.9.9.9", "1080"}, ProxyProtocol::kSocks4)},
      {"socks5h://user:p%40ss@9.9.9.9:1080", [] {
         ProxyAddress row = Stated({"9.9.9.9", "1080"}, ProxyProtocol::kSocks5);
         row.user = "user";
         row.password = "p@ss";  // percent-decoded
         return row;
       }()},
      // Annotations around the address, in the forms lists use.
      {"10.0.0.1:8000 US elite", ProxyAddress{"10.0.0.1", "8000"}},
      {"10.0.0.3:8002,FR,anonymous", ProxyAddress{"10.0.0.3", "8002"}},
      {"10.0.0.4:8003:Germany", ProxyAddress{"10.0.0.4", "8003"}},
      {"10.0.0.5:8004|US|Ohio|Columbus", ProxyAddress{"10.0.0.5", "8004"}},
      {"\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 10.0.0.6:8005 123ms Comcast", ProxyAddress{"10.0.0.6", "8005"}},  // a flag
      {"10.0.0.7:8006 => success", ProxyAddress{"10.0.0.7", "8006"}},
      {"- 10.0.0.8:8007", ProxyAddress{"10.0.0.8", "8007"}},  // YAML
      {"<Proxy>10.0.0.9:8008</Proxy>", ProxyAddress{"10.0.0.9", "8008"}},  // XML on one line
      {"Caf\xE9 10.0.0.10:8009", ProxyAddress{"10.0.0.10", "8009"}},  // cp1252 in the annotation
      {"005.252.161.048:80", ProxyAddress{"5.252.161.48", "80"}},  // zero-padded octets
      {"255.255.255.255:65535", ProxyAddress{"255.255.255.255", "65535"}},
      {"10.0.0.11,8010,US", ProxyAddress{"10.0.0.11", "8010"}},  // CSV without a header
      {std::string(63, 'a') + ".com:1", ProxyAddress{std::string(63, 'a') + ".com", "1"}},
      // Nothing here is a proxy.
      {"# 10.9.9.9:80", std::nullopt},
      {"1.1.1.1:0", std::nullopt}, {"1.1.1.1:65536", std::nullopt}, {"1.1.1.1:80abc", std::nullopt},
      {"1.1.1.1:", std::nullopt}, {"1.1.1.1", std::nullopt}, {"1.1.1.1:-80", std::nullopt},
      {"1.1.1.98:80185.226.204.160:5713", std::nullopt},  // two entries glued together
      {"x1.2.3.4:80", std::nullopt},                      // a stray letter before the first octet
      {"256.1.1.1:80", std::nullopt}, {"1.2.3:80", std::nullopt}, {"1.2.3.4.5:80", std::nullopt},
      {"[2001:db8::1]:8080", std::nullopt}, {"::1:80", std::nullopt},
      {"-bad.example:80", std::nullopt}, {"bad-.example:80", std::nullopt}, {"a..b:80", std::nullopt},
      {"1.1.1.1:80/", std::nullopt}, {std::string("1.1.1.1:80\0x", 12), std::nullopt},
      {"http://example.com/1.2.3.4:80", std::nullopt},  // a path in a web address
      {"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#tokyo", std::nullopt},  // not a proxy's scheme
      {"vmess://eyJhZGQiOiIxLjIuMy40In0=", std::nullopt},
      {"localhost:8080", std::nullopt}, {"timeout:5000", std::nullopt},  // settings, not proxies
      {std::string(64, 'a') + ".com:1", std::nullopt},
  };
  for (const auto& [line, row] : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ReadPlainProxyList(line), row ? Rows{*row} : Rows{});
  }
  // Together, in order: a body with a mark, CR LF, and no line end at its end.
  EXPECT_EQ(ReadPlainProxyList("\xEF\xBB\xBF" "1.2.3.4:80\r\n\n# x\n11.0.0.1:81"), (Rows{{"1.2.3.4", "80"}, {"11.0.0.1", "81"}}));
  // A source's protocol for the rows that state none, stated by it.
  EXPECT_EQ(ReadPlainProxyList("1.2.3.4:80\nhttp://5.6.7.8:80\n", SIZE_MAX, ProxyProtocol::kSocks5),
            (Rows{Stated({"1.2.3.4", "80"}, ProxyProtocol::kSocks5), Stated({"5.6.7.8", "80"}, ProxyProtocol::kHttp)}));
  // A name of 253 characters is the longest there is.
  std::string name;
  while (name.size() < 253) name += name.empty() ? "a" : ".a";
  EXPECT_EQ(ReadPlainProxyList(name + ":1\n" + name + "b:1\n"), (Rows{{name, "1"}}));
}

// A CSV header names the columns: host, port, protocol and country.
TEST(PlainProxyList, ACsvHeaderNamesItsColumns) {
  EXPECT_EQ(ReadPlainProxyList("country,ip,port,protocol,exit_ip\r\nUS,1.2.3.4,8080,socks4,9.9.9.9\r\n"
                               "DE,\"5.6.7.8\",\"3128\",http,9.9.9.8\r\nFR,bad,80,http,9.9.9.7\r\n"),
            (Rows{[] {
                    ProxyAddress row = Stated({"1.2.3.4", "8080"}, ProxyProtocol::kSocks4);
                    row.country = "US";
                    return row;
                  }(),
                  [] {
                    ProxyAddress row = Stated({"5.6.7.8", "3128"}, ProxyProtocol::kHttp);
                    row.country = "DE";
                    return row;
                  }()}));
  EXPECT_EQ(ReadPlainProxyList("proxy,type\n9.9.9.9:1080,socks5\n"),
            (Rows{Stated({"9.9.9.9", "1080"}, ProxyProtocol::kSocks5)}));
}

// JSON in the forms lists publish it, cut short or with bytes that are not UTF-8.
TEST(PlainProxyList, JsonListsInEveryFormPublishersUse) {
  const auto row = [](std::string host, std::string port, std::optional<ProxyProtocol> stated = {},
                      std::string country = "") {
    ProxyAddress r{std::move(host), std::move(port)};
    if (stated) r = Stated(r, *stated);
    r.country = std::move(country);
    return r;
  };
  using P = ProxyProtocol;
  const std::vector<std::pair<std::string, Rows>> lists = {
      {R"(["1.2.3.4:80", "socks5://5.6.7.8:1080"])", {row("1.2.3.4", "80"), row("5.6.7.8", "1080", P::kSocks5)}},
      {R"([{"ip": "1.2.3.4", "port": 8080, "protocol": "SOCKS4", "country": "US", "exit_ip": "9.9.9.9"},
           {"host": "5.6.7.8", "port": "3128", "type": "http", "anonymity": "elite"},
           {"exit_ip": "9.9.9.8", "port": 1}])",
       {row("1.2.3.4", "8080", P::kSocks4, "US"), row("5.6.7.8", "3128", P::kHttp)}},
      {R"({"socks5": ["1.2.3.4:1080"], "http": [{"ip": "5.6.7.8", "port": 80}]})",
       {row("1.2.3.4", "1080", P::kSocks5), row("5.6.7.8", "80", P::kHttp)}},
      {R"({"count": 1, "data": {"proxies": [{"proxy": "1.2.3.4:80", "protocols": ["socks5", "http"]}]}})",
       {row("1.2.3.4", "80", P::kSocks5)}},
      {"{\"ip\":\"1.2.3.4\",\"port\":80}\n{\"ip\":\"5.6.7.8\",\"port\":81}\r\n",  // JSON Lines
       {row("1.2.3.4", "80"), row("5.6.7.8", "81")}},
      {R"([{"ip": "1.2.3.4", "port": 80}, {"ip": "5.6.7.8", "po)", {row("1.2.3.4", "80")}},  // cut
      {"[{\"ip\": \"1.2.3.4\", \"port\": 80, \"isp\": \"Caf\xE9\"}, {\"ip\": \"5.6.7.8\", \"port\": 81}]",
       {row("1.2.3.4", "80"), row("5.6.7.8", "81")}},  // cp1252
      {"[1.2.3.4:80]", {row("1.2.3.4", "80")}},  // not JSON after all: a line
      {R"({"proxies": []})", {}},
  };
  for (const auto& [list, rows] : lists) {
    SCOPED_TRACE(list);
    EXPECT_EQ(ReadPlainProxyList(list), rows);
  }
  // The list's own protocol for the entries that state none; the limit holds.
  EXPECT_EQ(ReadPlainProxyList(R"(["1.2.3.4:80", "5.6.7.8:80"])", 1, P::kSocks4),
            (Rows{row("1.2.3.4", "80", P::kSocks4)}));
}

// An HTML or XML page: runs of its text, and the cells of a table row.
TEST(PlainProxyList, PagesGiveTheAddressesOfTheirTextAndTables) {
  EXPECT_EQ(ReadPlainProxyList("<table><tr><th>IP</th><th>Port</th></tr>\n<tr><td>1.2.3.4</td><td>8080</td>"
                               "<td>US</td></tr><TR>\n<TD> 5.6.7.8 </TD>\n<TD>3128</TD>\n</TABLE>"),
            (Rows{{"1.2.3.4", "8080"}, {"5.6.7.8", "3128"}}));
  EXPECT_EQ(ReadPlainProxyList("<table><tr><td>9.9.9.9:80</td><td>1.1.1.1</td><td>81</td></tr></table>"),
            (Rows{{"9.9.9.9", "80"}}));  // a row that names one in a cell gives that one
  // A table's protocol and country columns, named by their headings; a code before a name.
  const auto inCountry = [](ProxyAddress row, std::string country) {
    row.country = std::move(country);
    return row;
  };
  EXPECT_EQ(ReadPlainProxyList("<table><tr><th>IP Address</th><th>Port</th><th>Country</th><th>Code</th>"
                               "<th>Version</th></tr>\n"
                               "<tr><td>1.2.3.4</td><td>1080</td><td>Germany</td><td>DE</td><td>Socks5</td></tr>\n"
                               "<tr><td>1.2.3.5</td><td>1081</td><td>Japan</td><td></td><td>Socks4</td></tr></table>\n"
                               "<table><tr><th>IP</th><th>Port</th><th>Https</th></tr>\n"
                               "<tr><td>1.2.3.6</td><td>80</td><td>yes</td></tr></table>"),
            (Rows{inCountry(Stated({"1.2.3.4", "1080"}, ProxyProtocol::kSocks5), "DE"),
                  inCountry(Stated({"1.2.3.5", "1081"}, ProxyProtocol::kSocks4), "Japan"),
                  Stated({"1.2.3.6", "80"}, ProxyProtocol::kHttp)}));
  EXPECT_EQ(ReadPlainProxyList("<html><body><pre>1.2.3.4:80<br>\n5.6.7.8:8080 <span>US</span>\n</pre></body></html>"),
            (Rows{{"1.2.3.4", "80"}, {"5.6.7.8", "8080"}}));
  EXPECT_EQ(ReadPlainProxyList("<?xml version=\"1.0\"?><Proxies><Proxy>1.2.3.4:80</Proxy><Proxy>5.6.7.8:81</Proxy></Proxies>"),
            (Rows{{"1.2.3.4", "80"}, {"5.6.7.8", "81"}}));
}

TEST(PlainProxyList, LongLinesManyLinesAndGarbageCostNoRows) {
  const std::string megabyte(1 << 20, 'a');
  EXPECT_EQ(ReadPlainProxyList(megabyte + ":80\n" + std::string(1 << 20, ' ') + "1.2.3.4:80\n" + megabyte),
            (Rows{{"1.2.3.4", "80"}}));

  std::string many;
  for (int i = 0; i < 100000; ++i)
    many += i % 2 ? "bad line " + std::to_string(i) + "\n" : "10.1." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ":" + std::to_string(1 + i / 2) + "\r\n";
  const Rows rows = ReadPlainProxyList(many);
  ASSERT_EQ(rows.size(), 50000u);
  EXPECT_EQ(rows.back(), (ProxyAddress{"10.1.134.158", "50000"}));

  // Random bytes around a good line: whatever they yield must be a sound address.
  std::mt19937 random(15);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(random() % 4 ? random() : "0123456789.:\n\r\t -#,"[random() % 19]);
  const Rows found = ReadPlainProxyList(garbage + "\n7.7.7.7:77\n" + garbage);
  EXPECT_NE(std::find(found.begin(), found.end(), ProxyAddress{"7.7.7.7", "77"}), found.end());
  for (const ProxyAddress& row : found) {
    EXPECT_EQ(row.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"), std::string::npos) << row.host;
    EXPECT_TRUE(row.port.front() != '0' && row.port.size() <= 5 && std::stoi(row.port) <= 65535) << row.port;
  }
}

TEST(PlainProxyList, ABodyCutAtTheSizeLimitLosesItsCutLastLine) {
  const std::string tail = "\n1.2.3.4:8080\n5.6.7.8:8080";
  std::string body = "1.1.1.1:1\n#";
  body.resize(kMaxBodyBytes - tail.size() + 2, 'x');
  body += tail.substr(0, tail.size() - 2);  // "5.6.7.8:80": the request stopped reading here
  ASSERT_EQ(body.size(), kMaxBodyBytes);
  EXPECT_EQ(ReadPlainProxyList(body), (Rows{{"1.1.1.1", "1"}, {"1.2.3.4", "8080"}}));
  body.erase(body.size() / 2, 1);  // one byte short of the limit: nothing was cut
  EXPECT_EQ(ReadPlainProxyList(body).back(), (ProxyAddress{"5.6.7.8", "80"}));
}

// Captive portals and ordinary pages entered by mistake list nothing.
TEST(PlainProxyList, PagesThatAreNotListsGiveNoRows) {
  const std::string login =
      "<!DOCTYPE html>\n<html><head><title>Login</title>\n<style>\n.a{margin:0}\n</style>\n"
      "<script>\nvar config = {\ntimeout:5000,\nretries:3,\nport:8080,\napi:443,\n"
      "backup: \"10.0.0.1:8080\",\ncdn.example.com:443\n}\n</script></head>\n"
      "<body>\n<!-- mirror\n1.2.3.4:80\n-->\n<form action=\"/login\"\n data-host=\"\n5.6.7.8:80\n\">\n"
      "<input name=\"user\">\n</form></body></html>\n";
  EXPECT_EQ(ReadPlainProxyList(login), Rows{});
  EXPECT_EQ(ReadPlainProxyList("timeout: 30\nserver:\n  host: localhost:8080\n  listen: 0.0.0.0\nretries:3\n"), Rows{});
  // A list served as an HTML page's text is still read.
  EXPECT_EQ(ReadPlainProxyList("<html><body><pre>\n1.2.3.4:80\n5.6.7.8:8080\n</pre></body></html>"),
            (Rows{{"1.2.3.4", "80"}, {"5.6.7.8", "8080"}}));
}

TEST(PlainProxyList, OnlyATableCellMakesARowPage) {
  EXPECT_TRUE(MayBeRowPage("<tr>\n<TD>1.2.3.4</td>"));
  EXPECT_TRUE(MayBeRowPage("<<tD"));
  EXPECT_FALSE(MayBeRowPage("1.2.3.4:80\n<t"));
  EXPECT_FALSE(MayBeRowPage("<th>td</th> < td"));
}

std::vector<std::string> Addresses(const ProxySourceList& list) {
  std::vector<std::string> addresses;
  for (const ProxySource& source : list.sources) addresses.push_back(source.address);
  return addresses;
}

TEST(ProxySources, FirstListWithAnAddressWins) {
  const std::vector<ProxySource> defaults = DefaultProxySources();
  const std::string file = "\xEF\xBB\xBF# mirrors\r\n  http://a/1.txt  \r\n\n\thttp://b/2.txt # second\nhttp://c/3.txt";
  EXPECT_EQ(Addresses(ChooseProxySources(" http://e/1\thttp://e/2\n", file)), (std::vector<std::string>{"http://e/1", "http://e/2"}));
  EXPECT_EQ(Addresses(ChooseProxySources(" \t", file)), (std::vector<std::string>{"http://a/1.txt", "http://b/2.txt", "http://c/3.txt"}));
  EXPECT_EQ(ChooseProxySources(nullptr, "\xEF\xBB\xBF# nothing here\r\n\r\n"), (ProxySourceList{defaults, ""}));
  EXPECT_EQ(ChooseProxySources(nullptr, std::nullopt), (ProxySourceList{defaults, ""}));
  EXPECT_EQ(defaults.front().address, ProxyListPageUrl);
  // A file over its size limit is ignored whole, and the title will say so.
  EXPECT_EQ(ChooseProxySources(nullptr, std::nullopt, true), (ProxySourceList{defaults, kSourcesFileTooLarge}));
  EXPECT_EQ(ChooseProxySources("http://e/1", std::nullopt, true).note, "");
}

// A protocol word names the next address's protocol; "address|mirror" its
// second address. The environment takes addresses only.
TEST(ProxySources, TheSourcesFileNamesProtocolsAndMirrors) {
  EXPECT_EQ(ReadSourcesFile("socks5 https://a/list.txt\nhttps://b/socks4.txt|https://m/socks4.txt http\n"),
            (std::vector<ProxySource>{{"https://a/list.txt", "", ProxyProtocol::kSocks5},
                                      {"https://b/socks4.txt", "https://m/socks4.txt"}}));
  EXPECT_EQ((ProxySource{"https://a/list.txt", "", ProxyProtocol::kSocks5}).Protocol(), ProxyProtocol::kSocks5);
  EXPECT_EQ((ProxySource{"https://b/socks4.txt"}).Protocol(), ProxyProtocol::kSocks4);
  EXPECT_EQ(Addresses(ChooseProxySources("socks5 http://e/1", std::nullopt)),
            (std::vector<std::string>{"socks5", "http://e/1"}));
  // The defaults: HTTP, SOCKS4 and SOCKS5 lists, each with its mirror.
  const std::vector<ProxySource> defaults = DefaultProxySources();
  int socks4 = 0, socks5 = 0;
  for (const ProxySource& source : defaults) {
    EXPECT_FALSE(source.mirror.empty()) << source.address;
    socks4 += source.Protocol() == ProxyProtocol::kSocks4;
    socks5 += source.Protocol() == ProxyProtocol::kSocks5;
  }
  EXPECT_EQ(socks4, 2);
  EXPECT_EQ(socks5, 2);
}

// As Notepad saves it: UTF-8 with or without a mark, "Unicode" (UTF-16 LE), UTF-16 BE.
TEST(ProxySources, FileReadInEveryEncodingNotepadSaves) {
  const std::string utf8 = "# \xE6\x9D\xA5\xE6\xBA\x90\r\nhttp://a/1 \xF0\x9F\x98\x80\n";  // "# 来源 …"
  EXPECT_EQ(NotepadTextUtf8(utf8), utf8);
  EXPECT_EQ(NotepadTextUtf8("\xEF\xBB\xBF" + utf8), utf8);
  const std::u16string utf16 = u"# 来源\r\nhttp://a/1 \U0001F600\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t c : utf16) {
    le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  }
  EXPECT_EQ(NotepadTextUtf8(le), utf8);
  EXPECT_EQ(NotepadTextUtf8(be), utf8);
  // Lone surrogates and an odd last byte are dropped; the rest stays.
  EXPECT_EQ(NotepadTextUtf8(std::string("\xFF\xFE" "a\0\x00\xD8" "b\0\x00\xDC" "c\0" "d", 13)), "abc");
  EXPECT_EQ(ReadSourceAddresses(NotepadTextUtf8(le)), (std::vector<std::string>{"http://a/1", "\xF0\x9F\x98\x80"}));
}

TEST(ProxySources, NewFileIsUtf8WithCrLfAndNamesTheDefaults) {
  const std::string text = DefaultSourcesFileText();
  EXPECT_NE(text.find("\xE4\xBB\xA3\xE7\x90\x86"), std::string::npos);  // 代理 in UTF-8, not GBK
  for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) EXPECT_EQ(text[i - 1], '\r');
  EXPECT_EQ(ReadSourcesFile(text), DefaultProxySources());  // mirrors included
}

TEST(ProxySources, TitleCountsTheFailedSources) {
  EXPECT_EQ(ListRunTitle(0, 0), "读取完毕");
  EXPECT_EQ(ListRunTitle(2, 0), "读取完毕");
  EXPECT_EQ(ListRunTitle(2, 1), "读取完毕（1个来源读取失败）");
  EXPECT_EQ(ListRunTitle(12, 10), "读取完毕（10个来源读取失败）");
  EXPECT_EQ(ListRunTitle(2, 2), "读取失败");
  EXPECT_EQ(ListRunTitle(2, 0, 200000), "读取完毕（已达上限 200000 个）");
  EXPECT_EQ(ListRunTitle(2, 1, 200000, kSourcesFileTooLarge), "读取完毕（已达上限 200000 个，1个来源读取失败，来源文件过大，已忽略）");
  EXPECT_EQ(ListRunTitle(2, 2, 0, kSourcesFileTooLarge), "读取失败（来源文件过大，已忽略）");
}

}  // namespace
}  // namespace vantoip
