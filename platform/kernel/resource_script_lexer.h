// Tokens of a resource script, after comments and preprocessor lines are dealt with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::res {

enum class TokenKind { Name, Number, String, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;    // a name as written, a string's value, a punctuation character
  int64_t number = 0;  // TokenKind::Number
  int line = 0;
};

// The text of a header that a script names in #include "name", or none when there is no such file.
using IncludeReader = std::function<std::optional<std::string>(const std::string& name)>;

// Splits a script into tokens. #define NAME tokens... replaces NAME in every later line;
// #undef forgets it; #include <...> is accepted and ignored (the named constants are built
// in); #include "name" reads the header through `readInclude`. Throws ResourceError
// "<sourceName>:<line>: <what>" on a fault (a fault inside a header names the header). The
// last token is End; an included token carries the line of its #include.
std::vector<Token> tokenizeResourceScript(std::string_view text, std::string_view sourceName,
                                          const IncludeReader& readInclude = {});

}  // namespace tl::res
