// The compiled-in Chinese messages of terravane-dl.
#include "cli/message_table.h"

namespace tv::cli {
namespace {

// u8 literals stay UTF-8 whatever the execution character set (GBK) is.
constexpr MessagePair kChinese[] = {
#include "cli/messages_zh_CN.inc"
};

std::string_view View(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

const char* FindTranslation(std::span<const MessagePair> table, std::string_view english) {
  for (const MessagePair& pair : table) {
    if (View(pair.english) == english) return reinterpret_cast<const char*>(pair.translated);
  }
  return nullptr;
}

std::span<const MessagePair> ChineseMessages() { return kChinese; }

}  // namespace tv::cli
