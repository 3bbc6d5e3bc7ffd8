// Tokens of a resource script, after comments and preprocessor lines are dealt with.
#pragma once

#include <cstdint>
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

// Splits a script into tokens. #define NAME tokens... replaces NAME in every later line;
// #undef forgets it; #include <...> is accepted and ignored (the named constants are built
// in). Throws ResourceError "<sourceName>:<line>: <what>" on a fault. The last token is End.
std::vector<Token> tokenizeResourceScript(std::string_view text, std::string_view sourceName);

}  // namespace tl::res
