// The command line's texts in Chinese compiled in from cli/po/zh_CN.po (by
// cli/po_to_table.cmake), for the build that has no gettext: Windows.
#pragma once

#include <span>
#include <string_view>

namespace tv::cli {

struct MessagePair {
  const char8_t* english;
  const char8_t* translated;
};

// The translation of `english` in `table` (UTF-8), or nullptr when it has none.
const char* FindTranslation(std::span<const MessagePair> table, std::string_view english);

// The rows made from cli/po/zh_CN.po.
std::span<const MessagePair> ChineseMessages();

}  // namespace tv::cli
