// Sequential bridge calls against a running `tavelund-editor --serve` over one keep-alive
// connection, as the page makes them: POST /__bridge/call with the window's message and the
// token header.
//
//   serve_bridge_bench URL [CALLS]      (URL as the editor printed it: http://127.0.0.1:P/#token=T)
//
// Prints, per call kind, the mean, median and 99th percentile in microseconds per call.
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Call {
  const char* name;
  const char* path;
  const char* body;
  const char* expect;  // a text the answer must contain
};

constexpr Call kCalls[] = {
    {"GetAppInfo", "/__bridge/call", R"({"method":"GetAppInfo","args":[]})",
     "\"version\":\"0.1.96\""},
    {"InvokeModule (unknown module)", "/__bridge/call",
     R"({"method":"InvokeModule","args":["nosuch","listProjects","{}"]})", "\"ok\":false"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: serve_bridge_bench URL [CALLS]\n");
    return 2;
  }
  const int calls = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::smatch match;
  const std::string url = argv[1];
  if (!std::regex_search(url, match,
                         std::regex(R"(^http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+)$)"))) {
    fmt::print(stderr, "not a serve-mode URL: {}\n", url);
    return 2;
  }
  const int port = std::stoi(match[1]);
  const std::string token = match[2];

  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const httplib::Headers headers{{"X-Tavelund-Token", token},
                                 {"Origin", fmt::format("http://127.0.0.1:{}", port)}};

  fmt::print("{} sequential calls each, one keep-alive connection\n", calls);
  for (const Call& call : kCalls) {
    for (int i = 0; i < 50; ++i) client.Post(call.path, headers, call.body, "application/json");
    std::vector<double> micros;
    micros.reserve(calls);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      auto res = client.Post(call.path, headers, call.body, "application/json");
      const auto t1 = std::chrono::steady_clock::now();
      if (!res || res->status != 200 || res->body.find(call.expect) == std::string::npos) {
        fmt::print(stderr, "{}: unexpected answer (status {})\n", call.name,
                   res ? res->status : -1);
        return 1;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const double total =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::sort(micros.begin(), micros.end());
    fmt::print(
        "  {:<30} mean {:7.1f} µs   median {:7.1f} µs   p99 {:7.1f} µs   ({:.1f} ms in all)\n",
        call.name, total / calls, micros[micros.size() / 2],
        micros[std::min(micros.size() - 1, micros.size() * 99 / 100)], total / 1000);
  }
  return 0;
}
