// iconv-backed code-page conversion.
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

static_assert(sizeof("引号") == 5, "narrow literals must be compiled to GBK (-fexec-charset=GBK)");

namespace tv::codepage {
namespace {

std::atomic<size_t> opened{0};
std::atomic<size_t> offeredBytes{0};

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converters are kept per thread and reused: opening one costs far more than converting a
// short text, and some callers convert character by character.
class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters() {
    for (const Entry& e : entries_) iconv_close(e.cd);
  }

  // A converter in its initial state, or kNoConverter.
  iconv_t Get(const char* from, const char* to) {
    for (const Entry& e : entries_) {
      if (std::strcmp(e.from, from) == 0 && std::strcmp(e.to, to) == 0) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    ++opened;
    iconv_t cd = iconv_open(to, from);
    if (cd != kNoConverter) entries_.push_back({from, to, cd});
    return cd;
  }

 private:
  struct Entry {
    const char* from;
    const char* to;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

iconv_t Open(const char* from, const char* to) {
  thread_local Converters converters;
  return converters.Get(from, to);
}

const char* IconvName(int codePage) {
  switch (codePage) {
    case kAnsi:
    case kGbk:
      return "CP936";
    case kBig5:
      return "CP950";
    case kUtf8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

// Converts `in` with `cd`. On an invalid sequence: with `replacement` it is appended and
// one input unit of `unitSize` bytes is skipped; otherwise it stops.
// After a fault the converter is handed small pieces of the input, growing again while
// they convert cleanly: on a fault in a later step of its chain the converter redoes the
// piece up to the fault, so with whole texts each bad byte would cost the whole text.
bool Run(iconv_t cd, std::string_view in, std::string& out,
         std::optional<std::string_view> replacement, size_t unitSize) {
  constexpr size_t kLargePiece = 4096, kSmallPiece = 16;
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t piece = kLargePiece;
  bool clean = true;
  char buf[4096];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t offered = std::min(srcLeft, piece);
    const bool cut = offered < srcLeft;
    offeredBytes.fetch_add(offered, std::memory_order_relaxed);
    size_t pieceLeft = offered;
    size_t r = iconv(cd, &src, &pieceLeft, &dst, &dstLeft);
    srcLeft -= offered - pieceLeft;
    out.append(buf, dst - buf);
    if (r != static_cast<size_t>(-1)) {
      piece = std::min(piece * 2, kLargePiece);
      continue;
    }
    if (errno == E2BIG) continue;
    if (errno == EINVAL && cut) {
      piece *= 2;  // a character cut by the end of the piece, not by the end of the text
      continue;
    }
    clean = false;
    if (!replacement) break;
    out.append(*replacement);
    size_t skip = srcLeft < unitSize ? srcLeft : unitSize;
    src += skip;
    srcLeft -= skip;
    piece = kSmallPiece;
  }
  char* dst = buf;
  size_t dstLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf, dst - buf);
  return clean;
}

bool Convert(const char* from, const char* to, std::string_view in, std::string& out,
             const char* replacement, size_t unitSize) {
  out.clear();
  if (!from || !to) return false;
  iconv_t cd = Open(from, to);
  if (cd == kNoConverter) return false;
  return Run(cd, in, out, replacement ? std::optional<std::string_view>(replacement) : std::nullopt,
             unitSize);
}

}  // namespace

bool ToUtf16(int codePage, std::string_view text, std::u16string& out) {
  std::string bytes;
  bool ok = Convert(IconvName(codePage), "UTF-16LE", text, bytes, nullptr, 1);
  out.assign(bytes.size() / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return ok;
}

std::u16string ToUtf16Replacing(int codePage, std::string_view text, char16_t replacement) {
  std::u16string out;
  const char* from = IconvName(codePage);
  if (!from) return out;
  iconv_t cd = Open(from, "UTF-16LE");
  if (cd == kNoConverter) return out;
  const char unit[2] = {static_cast<char>(replacement & 0xFF), static_cast<char>(replacement >> 8)};
  std::string bytes;
  // The converter carries on after each undefined byte.
  Run(cd, text, bytes, std::string_view(unit, 2), 1);
  out.resize(bytes.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

bool FromUtf16(int codePage, std::u16string_view text, std::string& out, const char* defaultChar) {
  std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return Convert("UTF-16LE", IconvName(codePage), bytes, out, defaultChar, 2) ||
         defaultChar != nullptr;
}

std::string GbkToUtf8(std::string_view gbk, bool* ok) {
  std::string out;
  bool clean = Convert("CP936", "UTF-8", gbk, out, "?", 1);
  if (ok) *ok = clean;
  return out;
}

std::string Utf8ToGbkText(std::string_view utf8, bool* ok) {
  std::string out;
  bool clean = Convert("UTF-8", "CP936", utf8, out, "?", 1);
  if (ok) *ok = clean;
  return out;
}

Work WorkSoFar() { return {opened.load(), offeredBytes.load()}; }

}  // namespace tv::codepage
