// ScanContent over a generated corpus, timed in process, and the corpus generator itself.
//
//   harness_scan_bench generate DIR [MB]   writes DIR/corpus.txt and DIR/patterns.txt (for rg)
//   harness_scan_bench scan FILE [RUNS]     prints the best in-process time and the finding count
//   harness_scan_bench verify FILE          compares ScanContent with a plain per-line scan
#include <fcntl.h>
#include <re2/re2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harness/secret_scanner.h"

namespace {

using tavelund::harness::ScanContent;
using tavelund::harness::ScanRule;
using tavelund::harness::ScanRules;
using tavelund::harness::SecretFinding;

// The same eight rules for ripgrep: "\b", "\d" and "\s" spelled out as their ASCII meaning,
// since ripgrep's own are Unicode-aware.
const char* const kRipgrepPatterns[] = {
    R"((?-u:\b)[0-9]{6}[\t\n\f\r ]*-[\t\n\f\r ]*[1-4][0-9]{6}(?-u:\b))",
    R"((?-u:\b)01[016789][\t\n\f\r ]*-[\t\n\f\r ]*[0-9]{3,4}[\t\n\f\r ]*-[\t\n\f\r ]*[0-9]{4}(?-u:\b))",
    R"([0-9]{1,2}학년[\t\n\f\r ]*[0-9]{1,2}반[\t\n\f\r ]*[0-9]{1,2}번[\t\n\f\r ]*[가-힣]{2,4})",
    R"(학번[\t\n\f\r ]*[:=]?[\t\n\f\r ]*[0-9]{4,8}[\t\n\f\r ]*[가-힣]{2,4})",
    R"((?-u:\b)sk-(?:ant-)?[a-zA-Z0-9_\-]{20,}(?-u:\b))",
    R"((?-u:\b)gh[pousr]_[a-zA-Z0-9]{30,}(?-u:\b))",
    R"((?-u:\b)AKIA[A-Z0-9]{16}(?-u:\b))",
    R"((?-u:\b)eyJ[a-zA-Z0-9_\-]{10,}\.eyJ[a-zA-Z0-9_\-]{10,}\.[a-zA-Z0-9_\-]{10,}(?-u:\b))",
};

const char* const kCodeLines[] = {
    "  const total = items.reduce((sum, item) => sum + item.price * item.count, 0);",
    "function updateScore(student, delta) { return { ...student, score: student.score - delta }; }",
    "    if (index >= 10 && index <= 20) { console.log(`index ${index} - ok`); }",
    "import { createApp } from 'vue'; import App from './App.vue'; // 2024-03-15",
    "  <div class=\"card card-12 grid-cols-3\" data-id=\"123456\">{{ question.title }}</div>",
    "    padding: 12px 16px; margin: 0 auto; border-radius: 8px; color: #1e293b;",
    "  const answers = [3, 14, 15, 92, 65, 35, 89, 79, 32, 38, 46, 26, 43, 38, 32, 79];",
    "export default defineConfig({ plugins: [react()], server: { port: 5173 } });",
    "    timeout = setTimeout(() => next(stepCount - 1), 1500); // retry after 1.5 s",
    "  \"version\": \"1.0.4\", \"private\": true, \"scripts\": { \"dev\": \"vite\" },",
};

const char* const kHangulLines[] = {
    "오늘은 수학 시간에 분수의 덧셈과 뺄셈을 배웠습니다. 모두 열심히 참여했어요.",
    "  // 학생들이 퀴즈를 풀고 나면 점수를 보여 줍니다 (최대 100점)",
    "과학 실험: 식물의 성장 관찰 일지 - 3주차 기록, 물 200ml 공급",
    "<p>우리 반 학급 규칙: 서로 존중하고, 발표할 때 손을 듭니다.</p>",
    "국어 단원 평가 준비 - 받아쓰기 20문항, 띄어쓰기 연습 10문항",
};

// Text that every rule matches, one per rule, planted a few times each.
const char* const kPlanted[] = {
    "  residentId: '900101 - 1234567',",
    "  phone: \"010-2345-6789\",",
    "  // 5학년 3반 12번 김민준 제출",
    "  학번: 20240312 이서연",
    "  apiKey = 'sk-ant-api03-AbCdEfGhIjKlMnOpQrStUvWx';",
    "  token: ghp_aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5",
    "  aws_access_key_id = AKIAIOSFODNN7EXAMPLE",
    "  auth = eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkw.SflKxwRJSMeKKF2QT4fwpM",
};

int Generate(const std::string& dir, std::size_t megabytes) {
  std::mt19937_64 rng(42);
  const std::size_t target = megabytes << 20;
  std::string text;
  text.reserve(target + 4096);
  constexpr int kPlantsPerRule = 5;
  std::vector<std::size_t> plant_at;
  for (int i = 0; i < 8 * kPlantsPerRule; ++i) plant_at.push_back(rng() % target);
  std::sort(plant_at.begin(), plant_at.end());
  std::size_t next_plant = 0;
  while (text.size() < target) {
    if (next_plant < plant_at.size() && text.size() >= plant_at[next_plant]) {
      text += kPlanted[next_plant % 8];
      ++next_plant;
    } else if (rng() % 4 == 0) {
      text += kHangulLines[rng() % std::size(kHangulLines)];
    } else {
      text += kCodeLines[rng() % std::size(kCodeLines)];
    }
    text += rng() % 10 == 0 ? "\r\n" : "\n";
  }
  std::ofstream(dir + "/corpus.txt", std::ios::binary) << text;
  std::ofstream patterns(dir + "/patterns.txt", std::ios::binary);
  for (const char* pattern : kRipgrepPatterns) patterns << pattern << "\n";
  std::printf("wrote %s/corpus.txt (%zu bytes, %zu planted lines) and patterns.txt\n", dir.c_str(),
              text.size(), plant_at.size());
  return 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// The file mapped read-only, as ripgrep reads it, so the whole-process comparison measures the
// scan rather than copying 100 MB into a fresh buffer.
std::string_view MapFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return {};
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) {
    std::fprintf(stderr, "cannot map %s\n", path.c_str());
    std::exit(2);
  }
  return {static_cast<const char*>(data), size};
}

int Scan(const std::string& path, int runs) {
  const std::string_view text = MapFile(path);
  double best = 1e9;
  std::size_t found = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<SecretFinding> findings = ScanContent(text);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
    found = findings.size();
  }
  std::printf("ScanContent: %zu bytes, %zu findings, best of %d: %.3f s (%.0f MB/s)\n", text.size(),
              found, runs, best, static_cast<double>(text.size()) / best / 1e6);
  return 0;
}

int Verify(const std::string& path) {
  const std::string text = ReadFile(path);
  const std::vector<SecretFinding> fast = ScanContent(text);
  std::vector<std::unique_ptr<RE2>> regexps;
  for (const ScanRule& rule : ScanRules()) regexps.push_back(std::make_unique<RE2>(rule.pattern));
  std::vector<SecretFinding> plain;
  std::int64_t line_number = 0;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t nl = text.find('\n', begin);
    if (nl == std::string::npos) nl = text.size();
    const re2::StringPiece line(text.data() + begin, nl - begin);
    ++line_number;
    for (std::size_t r = 0; r < regexps.size(); ++r) {
      re2::StringPiece match;
      std::size_t at = 0;
      while (regexps[r]->Match(line, at, line.size(), RE2::UNANCHORED, &match, 1)) {
        const std::size_t start = static_cast<std::size_t>(match.data() - line.data());
        plain.push_back({ScanRules()[r].category, line_number, static_cast<std::int64_t>(start) + 1,
                         "", ScanRules()[r].name, begin + start, match.size()});
        at = start + match.size();
      }
    }
    begin = nl + 1;
  }
  bool same = fast.size() == plain.size();
  for (std::size_t i = 0; same && i < fast.size(); ++i) {
    same = fast[i].Line == plain[i].Line && fast[i].Column == plain[i].Column &&
           fast[i].RuleName == plain[i].RuleName;
  }
  std::printf("verify: ScanContent %zu findings, plain per-line scan %zu findings: %s\n",
              fast.size(), plain.size(), same ? "identical" : "DIFFERENT");
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "generate") {
    return Generate(args[1], args.size() >= 3 ? std::stoul(args[2]) : 100);
  }
  if (args.size() >= 2 && args[0] == "scan") {
    return Scan(args[1], args.size() >= 3 ? std::stoi(args[2]) : 1);
  }
  if (args.size() == 2 && args[0] == "verify") return Verify(args[1]);
  std::fprintf(stderr, "usage: %s generate DIR [MB] | scan FILE [RUNS] | verify FILE\n", argv[0]);
  return 2;
}
