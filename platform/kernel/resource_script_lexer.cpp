// The resource script's tokenizer and its small preprocessor.
#include "resource_script_lexer.h"

#include <cctype>
#include <iterator>
#include <map>
#include <optional>

#include "base/text.h"
#include "resource_script.h"

namespace tl::res {
namespace {

// Far beyond any real script; stops a chain of defines from doubling without end.
constexpr size_t kMaxTokens = 1 << 20;
// Stops a header that includes itself.
constexpr int kMaxIncludeDepth = 8;

// A name starts with an ASCII letter or underscore and goes on with letters, digits or
// underscores; the casts keep bytes above 127 from reaching the ctype functions as negative
// values.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Turns one text into tokens and expands defines as names are read; every Lexer made for a header
// or a directive line shares one Defines map, so a define made in an included header stays in
// force for the rest of the including script.
class Lexer {
 public:
  using Defines = std::map<std::string, std::vector<Token>>;

  Lexer(std::string_view text, std::string_view sourceName, Defines& defines, bool directivesAllowed,
        const IncludeReader& readInclude, int includeDepth)
      : text_(text),
        source_(sourceName),
        defines_(defines),
        directivesAllowed_(directivesAllowed),
        readInclude_(readInclude),
        includeDepth_(includeDepth) {}

  // Alternates between skipping blanks and comments and reading one token. A '#' is a directive
  // only while nothing but blanks and comments stand before it on its line, and the directive
  // takes the rest of that line; the End token carries the line where the text ran out.
  std::vector<Token> run() {
    std::vector<Token> tokens;
    bool lineStart = true;
    while (true) {
      skipSpaceAndComments(lineStart);
      if (pos_ >= text_.size()) break;
      if (lineStart && text_[pos_] == '#') {
        if (!directivesAllowed_) fail("a directive cannot stand inside another");
        directive(tokens);
        continue;
      }
      lineStart = false;
      lexToken(tokens);
      // Checked after each token, so a chain of defines that each double the one before fails here
      // instead of filling memory.
      if (tokens.size() > kMaxTokens) fail("script too large");
    }
    tokens.push_back(Token{TokenKind::End, "", 0, line_});
    return tokens;
  }

 private:
  // Every fault names the source and the current line, e.g. "script:12: unterminated string"; a
  // Lexer made for a header uses the header's name.
  [[noreturn]] void fail(const std::string& what) const {
    throw ResourceError(std::string(source_) + ":" + std::to_string(line_) + ": " + what);
  }

  // Skips blanks and comments; lineStart tells whether only blanks precede on this line.
  void skipSpaceAndComments(bool& lineStart) {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
        lineStart = true;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) fail("unterminated comment");
        // Counts the newlines inside the comment so that later tokens still report their own line.
        for (size_t i = pos_; i < end; ++i) line_ += text_[i] == '\n';
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }

  // Chooses by the first character: a name (replaced by its define's tokens when one exists), a
  // number, a string or one punctuation character; anything else is a fault.
  void lexToken(std::vector<Token>& out) {
    char c = text_[pos_];
    if (isNameStart(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
      std::string name(text_.substr(start, pos_ - start));
      auto define = defines_.find(name);
      if (define != defines_.end()) {
        for (Token token : define->second) {
          // Tokens from a define take the line where the name is used, not the line of its
          // #define.
          token.line = line_;
          out.push_back(std::move(token));
        }
      } else {
        out.push_back(Token{TokenKind::Name, std::move(name), 0, line_});
      }
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      out.push_back(number());
    } else if (c == '"') {
      out.push_back(string());
    } else if (std::string_view(",|(){}-+~").find(c) != std::string_view::npos) {
      out.push_back(Token{TokenKind::Punct, std::string(1, c), 0, line_});
      ++pos_;
    } else {
      fail(std::string("unexpected character '") + c + "'");
    }
  }

  // Reads a decimal or 0x-hexadecimal number of at most 32 bits and skips L and U suffixes; e.g.
  // "0x1F" gives 31 and "12L" gives 12, while "12a" fails the digit check because isxdigit still
  // lets a to f through.
  Token number() {
    int base = 10;
    if (text_.substr(pos_, 2) == "0x" || text_.substr(pos_, 2) == "0X") {
      base = 16;
      pos_ += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
      char c = tl::base::foldCase(text_[pos_]);
      int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
      if (digit >= base) fail("bad digit in number");
      value = value * base + digit;
      if (value > 0xFFFFFFFFull) fail("number too large");
      ++pos_;
      ++digits;
    }
    // Reached only after "0x", since a decimal number always begins with a digit.
    if (digits == 0) fail("hexadecimal number without digits");
    while (pos_ < text_.size() &&
           (text_[pos_] == 'L' || text_[pos_] == 'l' || text_[pos_] == 'U' || text_[pos_] == 'u'))
      ++pos_;
    // Rejects a number that runs straight into a name, such as "10px".
    if (pos_ < text_.size() && isNameChar(text_[pos_])) fail("bad character in number");
    return Token{TokenKind::Number, "", static_cast<int64_t>(value), line_};
  }

  // Reads a double-quoted string; a newline or the end of the text before the closing quote is a
  // fault, and the token keeps the line on which the string began.
  Token string() {
    int startLine = line_;
    std::string value;
    ++pos_;
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == '\n') fail("unterminated string");
      char c = text_[pos_++];
      if (c == '"') {
        if (pos_ < text_.size() && text_[pos_] == '"') {  // "" stands for one quote
          value += '"';
          ++pos_;
          continue;
        }
        break;
      }
      if (c == '\\') {
        if (pos_ >= text_.size()) fail("unterminated string");
        char e = text_[pos_++];
        switch (e) {
          case 'n':
            value += '\n';
            break;
          case 't':
            value += '\t';
            break;
          case 'a':
            value += '\x08';
            break;  // resource scripts use \a for a right-aligned tab
          case '\\':
            value += '\\';
            break;
          case '"':
            value += '"';
            break;
          default:
            fail(std::string("unknown escape \\") + e);
        }
        continue;
      }
      value += c;
    }
    return Token{TokenKind::String, std::move(value), 0, startLine};
  }

  // Leaves pos_ on the newline itself, so that the main loop counts that line.
  std::string_view restOfLine() {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view rest = text_.substr(pos_, end - pos_);
    pos_ = end;
    return rest;
  }

  void directive(std::vector<Token>& tokens) {
    ++pos_;
    std::string_view rest = restOfLine();
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    size_t wordStart = i;
    while (i < rest.size() && isNameChar(rest[i])) ++i;
    std::string_view word = rest.substr(wordStart, i - wordStart);
    std::string_view args = rest.substr(i);
    if (word == "define") {
      define(args);
    } else if (word == "undef") {
      std::vector<Token> name = lexLine(args);
      if (name.size() != 1 || name[0].kind != TokenKind::Name) fail("#undef needs one name");
      defines_.erase(name[0].text);
    } else if (word == "include") {
      include(args, tokens);
    } else {
      fail("unsupported directive #" + std::string(word));
    }
  }

  // The body is lexed now, so the names in it are expanded by the defines in force at this point,
  // and a later #define of one of them leaves NAME unchanged. An empty body defines NAME as
  // nothing, so its uses vanish.
  void define(std::string_view args) {
    size_t i = args.find_first_not_of(" \t");
    if (i == std::string_view::npos || !isNameStart(args[i])) fail("#define needs a name");
    size_t end = i;
    while (end < args.size() && isNameChar(args[end])) ++end;
    std::string name(args.substr(i, end - i));
    if (end < args.size() && args[end] == '(') fail("#define with parameters is not supported");
    // Any second #define of a name is a fault, even one with the same body.
    if (defines_.count(name)) fail(name + " is defined twice");
    defines_[name] = lexLine(args.substr(end));
  }

  // <header>: a system header, whose names are built in. "header": its defines and statements
  // take part as if written here.
  void include(std::string_view args, std::vector<Token>& tokens) {
    size_t open = args.find_first_not_of(" \t");
    // An angle-bracket header is skipped without being read.
    if (open != std::string_view::npos && args[open] == '<') return;
    size_t close = open == std::string_view::npos ? open : args.find('"', open + 1);
    if (open == std::string_view::npos || args[open] != '"' || close == std::string_view::npos)
      fail("#include needs <header> or \"header\"");
    std::string name(args.substr(open + 1, close - open - 1));
    if (includeDepth_ >= kMaxIncludeDepth) fail("#include nested too deeply");
    std::optional<std::string> text = readInclude_ ? readInclude_(name) : std::nullopt;
    if (!text) fail("cannot include \"" + name + "\"");
    // The header lexes under its own name and line count and shares the defines; its End token is
    // dropped, and each of its tokens takes the line of the #include.
    std::vector<Token> included = Lexer(*text, name, defines_, true, readInclude_, includeDepth_ + 1).run();
    included.pop_back();
    for (Token& token : included) token.line = line_;
    tokens.insert(tokens.end(), std::make_move_iterator(included.begin()), std::make_move_iterator(included.end()));
  }

  // The tokens of one preprocessor line, with the names defined so far replaced.
  std::vector<Token> lexLine(std::string_view line) {
    // Directives are refused in the sub-lexer, so a body that begins with '#' fails; it starts at
    // the current line, so its tokens and faults report that line.
    Lexer sub(line, source_, defines_, false, readInclude_, includeDepth_);
    sub.line_ = line_;
    std::vector<Token> tokens = sub.run();
    tokens.pop_back();
    return tokens;
  }

  std::string_view text_;
  std::string_view source_;
  size_t pos_ = 0;
  int line_ = 1;
  Defines& defines_;
  bool directivesAllowed_;
  const IncludeReader& readInclude_;
  int includeDepth_;
};

}  // namespace

std::vector<Token> tokenizeResourceScript(std::string_view text, std::string_view sourceName,
                                          const IncludeReader& readInclude) {
  // Each call starts with no defines, so nothing carries over from one script to the next.
  Lexer::Defines defines;
  return Lexer(text, sourceName, defines, true, readInclude, 0).run();
}

}  // namespace tl::res
