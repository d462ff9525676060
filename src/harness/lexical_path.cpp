/*
 * Cleans, joins and compares paths as text alone, under POSIX or Windows rules chosen by the
 * flavor argument and not by the machine it runs on. CleanPath is the base of the rest: JoinPath
 * cleans what it glues together, and RelPath cleans both sides before walking them element by
 * element. Volume prefixes are split off first and handled apart from the elements. Links are not
 * resolved, so "a/link/.." becomes "a" wherever the link points.
 */
#include "harness/lexical_path.h"

#include <algorithm>

#include "core/error.h"
#include "harness/windows_volume.h"

namespace tavelund::harness {

namespace {

// Bytes outside A to Z stay as they are, so non-ASCII names that differ only in case count as
// different.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare ignoring ASCII case on Windows, exactly elsewhere.
bool SameName(PathFlavor flavor, std::string_view a, std::string_view b) {
  if (flavor == PathFlavor::kPosix) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

std::string ToNative(PathFlavor flavor, std::string text) {
  if (flavor == PathFlavor::kWindows) std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace

// On POSIX a backslash is an ordinary character in a name.
bool IsPathSeparator(PathFlavor flavor, char c) {
  return c == '/' || (flavor == PathFlavor::kWindows && c == '\\');
}

char NativeSeparator(PathFlavor flavor) { return flavor == PathFlavor::kWindows ? '\\' : '/'; }

// With length 0 on POSIX, the volume is empty and callers can split it off without a special case.
std::size_t VolumeNameLen(PathFlavor flavor, std::string_view path) {
  return flavor == PathFlavor::kWindows ? WindowsVolumeNameLen(path) : 0;
}

bool IsAbsPath(PathFlavor flavor, std::string_view path) {
  if (flavor == PathFlavor::kWindows) return WindowsIsAbs(path);
  return !path.empty() && path[0] == '/';
}

// Elements are copied to out one at a time, and ".." cuts the last one off again. "/a/../../b"
// gives "/b", since the root has no parent, but "a/../../b" gives "../b": the second ".." has
// nothing to remove and must be kept.
std::string CleanPath(PathFlavor flavor, std::string_view original) {
  const std::size_t volume_len = VolumeNameLen(flavor, original);
  const std::string_view volume = original.substr(0, volume_len);
  const std::string_view path = original.substr(volume_len);
  if (path.empty()) {
    // A bare UNC volume stays as it is; a bare drive means its current directory.
    if (volume_len > 1 && IsPathSeparator(flavor, original[0])) {
      return ToNative(flavor, std::string(original));
    }
    // Empty text also ends here and becomes ".".
    return std::string(original) + ".";
  }
  const char sep = NativeSeparator(flavor);
  const bool rooted = IsPathSeparator(flavor, path[0]);
  std::string out;
  out.reserve(path.size());
  std::size_t read = 0;
  std::size_t dotdot = 0;  // out[:dotdot] cannot be climbed out of
  if (rooted) {
    out.push_back(sep);
    read = 1;
    dotdot = 1;
  }
  const std::size_t n = path.size();
  auto is_sep = [&](std::size_t i) { return IsPathSeparator(flavor, path[i]); };
  while (read < n) {
    if (is_sep(read)) {
      ++read;
    } else if (path[read] == '.' && (read + 1 == n || is_sep(read + 1))) {
      ++read;
    } else if (path[read] == '.' && path[read + 1] == '.' && (read + 2 == n || is_sep(read + 2))) {
      // The branch above has taken a "." that ends the path, so reading path[read + 1] in this
      // test stays in bounds.
      read += 2;
      if (out.size() > dotdot) {
        // Back up to the separator before the last element, but never past dotdot, which guards
        // the root or the ".." elements already kept.
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != sep) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(sep);
        out.append("..");
        // Moving the mark past this ".." keeps a later ".." from removing it.
        dotdot = out.size();
      }
    } else {
      // A rooted path that holds only its root already ends in a separator; a second one would
      // give "//a".
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(sep);
      for (; read < n && !is_sep(read); ++read) out.push_back(path[read]);
    }
  }
  if (out.empty()) out.push_back('.');
  return ToNative(flavor, std::string(volume)) + out;
}

// The result is cleaned after joining, so ".." in elem can climb above base: "/a" and "../b" give
// "/b". A caller that needs the result to stay under base must check that separately.
std::string JoinPath(PathFlavor flavor, std::string_view base, std::string_view elem) {
  if (base.empty() && elem.empty()) return {};
  if (base.empty()) return CleanPath(flavor, elem);
  if (elem.empty()) return CleanPath(flavor, base);
  std::string joined(base);
  if (IsPathSeparator(flavor, joined.back())) {
    // Never let two separators meet and turn into the start of a UNC path.
    while (!elem.empty() && IsPathSeparator(flavor, elem.front())) elem.remove_prefix(1);
  } else if (!(flavor == PathFlavor::kWindows && joined.back() == ':')) {
    // A Windows base ending in ':' gets no separator: "C:" and "a" give "C:a", relative to the
    // current directory of that drive, while "C:\a" would start at its root.
    joined.push_back(NativeSeparator(flavor));
  }
  joined.append(elem);
  return CleanPath(flavor, joined);
}

// Returns the path that leads from base to target. "/a/b" and "/a/c/d" share "/a", so the answer
// is "../c/d".
core::Result<std::string> RelPath(PathFlavor flavor, std::string_view base_path,
                                  std::string_view target_path) {
  const std::string_view base_volume = base_path.substr(0, VolumeNameLen(flavor, base_path));
  const std::string_view target_volume = target_path.substr(0, VolumeNameLen(flavor, target_path));
  const std::string base_clean = CleanPath(flavor, base_path);
  const std::string target_clean = CleanPath(flavor, target_path);
  if (SameName(flavor, target_clean, base_clean)) return std::string(".");
  const char sep = NativeSeparator(flavor);
  // The volume length measured on the raw path still fits here, because cleaning changes
  // separators in the volume but not its length.
  std::string_view base = std::string_view(base_clean).substr(base_volume.size());
  std::string_view target = std::string_view(target_clean).substr(target_volume.size());
  if (base == ".") {
    // "." names no element; left in place, it would be counted as a folder to climb out of.
    base = {};
  } else if (base.empty() && base_volume.size() > 2) {
    base = flavor == PathFlavor::kWindows ? "\\" : "/";  // a bare UNC volume is its own root
  }
  const bool base_rooted = !base.empty() && base[0] == sep;
  const bool target_rooted = !target.empty() && target[0] == sep;
  const bool same_volume = flavor == PathFlavor::kWindows
                               ? SameWindowsVolume(base_volume, target_volume)
                               : base_volume == target_volume;
  auto cannot = [&] {
    return core::Error::New("Rel: can't make " + std::string(target_path) + " relative to " +
                            std::string(base_path));
  };
  // A rooted and a relative path can be related only through the current directory, which the text
  // does not give.
  if (base_rooted != target_rooted || !same_volume) return cannot();

  // Move b0..bi and t0..ti to the first elements that differ.
  const std::size_t bl = base.size();
  const std::size_t tl = target.size();
  std::size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  while (true) {
    while (bi < bl && base[bi] != sep) ++bi;
    while (ti < tl && target[ti] != sep) ++ti;
    // When one path runs out first, its empty element differs from the other's next name and ends
    // the walk.
    if (!SameName(flavor, target.substr(t0, ti - t0), base.substr(b0, bi - b0))) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
    if (b0 == bl && t0 == tl) break;  // equal under case folding, already answered above
  }
  // Going back down from ".." would need the name of the folder it left, which the text does not
  // hold.
  if (base.substr(b0, bi - b0) == "..") return cannot();
  if (b0 != bl) {
    // Base elements left over: climb out of each before going down.
    const auto seps = std::count(base.begin() + static_cast<std::ptrdiff_t>(b0), base.end(), sep);
    // One ".." for the first leftover element and one more per separator: from "/a/b/c" to "/a"
    // the leftover "b/c" gives "../..".
    std::string rel = "..";
    for (std::ptrdiff_t i = 0; i < seps; ++i) {
      rel.push_back(sep);
      rel.append("..");
    }
    if (t0 != tl) {
      rel.push_back(sep);
      rel.append(target.substr(t0));
    }
    return rel;
  }
  // Base is used up, so target lies beneath it and the rest is the answer: "/a" to "/a/b" gives
  // "b".
  return std::string(target.substr(t0));
}

}  // namespace tavelund::harness
