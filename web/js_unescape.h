// Decoding of the escaped texts the web services answer with (script string-literal
// escapes and the percent escapes of an unescape call). Texts are GBK.
#pragma once

#include <string>

namespace tv {

// Decodes string-literal escapes, "\uXXXX", "%uXXXX" and "%XX" into GBK. A line break
// other than CR LF (or a leading CR) gives an empty text.
std::string UnescapeJs(const std::string& text);

}  // namespace tv
