// The decoder of the escaped texts the web services answer with: our own, with no script
// engine behind it, so no answer can run as code.
#include "web/js_unescape.h"

#include "platform/codepage.h"

namespace tv {

namespace {

std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `count` hex digits at `at`, or -1.
long HexAt(const std::u16string& text, size_t at, size_t count) {
  if (at + count > text.size()) return -1;
  long value = 0;
  for (size_t i = 0; i < count; ++i) {
    int digit = HexValue(text[at + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsLineTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// The contents of a single-quoted script string literal after its escapes are applied.
// False where the literal would not parse: a line break, or a backslash at its very end.
bool DecodeLiteral(const std::u16string& text, std::u16string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsLineTerminator(c)) return false;
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return false;
    c = text[i];
    long hex = -1;
    switch (c) {
      case u'n':
        out += u'\n';
        break;
      case u'r':
        out += u'\r';
        break;
      case u't':
        out += u'\t';
        break;
      case u'b':
        out += u'\b';
        break;
      case u'f':
        out += u'\f';
        break;
      case u'v':
        out += u'\v';
        break;
      case u'\r':
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        break;  // a continued line
      case u'\n':
      case 0x2028:
      case 0x2029:
        break;
      case u'x':
      case u'u':
        hex = HexAt(text, i + 1, c == u'x' ? 2 : 4);
        if (hex < 0) {
          out += c;
        } else {
          out += static_cast<char16_t>(hex);
          i += c == u'x' ? 2 : 4;
        }
        break;
      default:
        if (c >= u'0' && c <= u'7') {  // an octal escape of up to three digits, at most 0377
          unsigned value = c - u'0';
          size_t limit = c <= u'3' ? 2 : 1;
          for (size_t k = 0;
               k < limit && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'7'; ++k)
            value = value * 8 + (text[++i] - u'0');
          out += static_cast<char16_t>(value);
        } else {
          out += c;  // any other escaped character stands for itself
        }
    }
  }
  return true;
}

// %uXXXX and %XX sequences into their characters; any other "%" stays.
std::u16string Unescape(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%') {
      long value = text.size() > i + 1 && text[i + 1] == u'u' ? HexAt(text, i + 2, 4) : -1;
      if (value >= 0) {
        out += static_cast<char16_t>(value);
        i += 5;
        continue;
      }
      value = HexAt(text, i + 1, 2);
      if (value >= 0) {
        out += static_cast<char16_t>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string UnescapeJs(const std::string& text) {
  // Decoded first, so that a second byte that looks like a backslash ("誠" is D5 5C) is
  // never taken for the start of an escape; a byte GBK does not define becomes "?".
  std::u16string units =
      ReplaceAll(codepage::ToUtf16Replacing(codepage::kGbk, text, u'?'), u"\r\n", u"{$}");
  if (!units.empty() && units.front() == u'\r') units.erase(0, 1);
  units = ReplaceAll(units, u"\\u", u"%u");
  // Apostrophes would end the literal; they travel as U+2019 and come back as "'".
  for (char16_t& u : units) {
    if (u == u'\'') u = 0x2019;
  }
  std::u16string literal;
  if (!DecodeLiteral(units, literal)) return {};
  std::u16string decoded = Unescape(literal);
  std::u16string restored;
  for (size_t i = 0; i < decoded.size(); ++i) {
    if (decoded.compare(i, 3, u"{$}") == 0) {
      restored += u"\r\n";
      i += 2;
    } else {
      restored += decoded[i] == 0x2019 ? u'\'' : decoded[i];
    }
  }
  std::string gbk;
  codepage::FromUtf16(codepage::kGbk, restored, gbk, "?");
  return gbk.substr(0, gbk.find('\0'));  // a text ends at its first zero, as everywhere
}

}  // namespace tv
