// The resource script's statements: DIALOG and DIALOGEX templates with their controls, ICON
// and BITMAP. Styles combine with | and NOT as the resource compiler combines them.
#include "resource_script.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <user.h>

#include "base/text.h"
#include "resource_script_lexer.h"

namespace tl::res {
namespace {

struct NamedValue {
  std::string_view name;
  uint32_t value;
};

#define TL_NAMED(x) \
  { #x, static_cast < uint32_t>(x) }
// TL_NAMED turns each macro's name into a string, so every entry pairs the spelling a script uses
// with the value from user.h.
constexpr NamedValue kNamedValues[] = {
    TL_NAMED(WS_OVERLAPPED),
    TL_NAMED(WS_POPUP),
    TL_NAMED(WS_CHILD),
    TL_NAMED(WS_MINIMIZE),
    TL_NAMED(WS_VISIBLE),
    TL_NAMED(WS_DISABLED),
    TL_NAMED(WS_CLIPSIBLINGS),
    TL_NAMED(WS_CLIPCHILDREN),
    TL_NAMED(WS_MAXIMIZE),
    TL_NAMED(WS_CAPTION),
    TL_NAMED(WS_BORDER),
    TL_NAMED(WS_DLGFRAME),
    TL_NAMED(WS_VSCROLL),
    TL_NAMED(WS_HSCROLL),
    TL_NAMED(WS_SYSMENU),
    TL_NAMED(WS_THICKFRAME),
    TL_NAMED(WS_GROUP),
    TL_NAMED(WS_TABSTOP),
    TL_NAMED(WS_MINIMIZEBOX),
    TL_NAMED(WS_MAXIMIZEBOX),
    TL_NAMED(WS_OVERLAPPEDWINDOW),
    TL_NAMED(DS_ABSALIGN),
    TL_NAMED(DS_SYSMODAL),
    TL_NAMED(DS_LOCALEDIT),
    TL_NAMED(DS_SETFONT),
    TL_NAMED(DS_MODALFRAME),
    TL_NAMED(DS_NOIDLEMSG),
    TL_NAMED(BS_PUSHBUTTON),
    TL_NAMED(BS_DEFPUSHBUTTON),
    TL_NAMED(BS_CHECKBOX),
    TL_NAMED(BS_AUTOCHECKBOX),
    TL_NAMED(BS_RADIOBUTTON),
    TL_NAMED(BS_3STATE),
    TL_NAMED(BS_AUTO3STATE),
    TL_NAMED(BS_GROUPBOX),
    TL_NAMED(BS_USERBUTTON),
    TL_NAMED(BS_AUTORADIOBUTTON),
    TL_NAMED(BS_LEFTTEXT),
    TL_NAMED(SS_LEFT),
    TL_NAMED(SS_CENTER),
    TL_NAMED(SS_RIGHT),
    TL_NAMED(SS_ICON),
    TL_NAMED(SS_BLACKRECT),
    TL_NAMED(SS_SIMPLE),
    TL_NAMED(SS_LEFTNOWORDWRAP),
    TL_NAMED(SS_NOPREFIX),
    TL_NAMED(ES_LEFT),
    TL_NAMED(ES_CENTER),
    TL_NAMED(ES_RIGHT),
    TL_NAMED(ES_MULTILINE),
    TL_NAMED(ES_UPPERCASE),
    TL_NAMED(ES_LOWERCASE),
    TL_NAMED(ES_PASSWORD),
    TL_NAMED(ES_AUTOVSCROLL),
    TL_NAMED(ES_AUTOHSCROLL),
    TL_NAMED(ES_NOHIDESEL),
    TL_NAMED(ES_OEMCONVERT),
    TL_NAMED(ES_READONLY),
    TL_NAMED(LBS_NOTIFY),
    TL_NAMED(LBS_SORT),
    TL_NAMED(LBS_NOREDRAW),
    TL_NAMED(LBS_MULTIPLESEL),
    TL_NAMED(LBS_OWNERDRAWFIXED),
    TL_NAMED(LBS_HASSTRINGS),
    TL_NAMED(LBS_USETABSTOPS),
    TL_NAMED(LBS_NOINTEGRALHEIGHT),
    TL_NAMED(LBS_MULTICOLUMN),
    TL_NAMED(LBS_WANTKEYBOARDINPUT),
    TL_NAMED(LBS_EXTENDEDSEL),
    TL_NAMED(LBS_STANDARD),
    TL_NAMED(IDOK),
    TL_NAMED(IDCANCEL),
    TL_NAMED(IDABORT),
    TL_NAMED(IDRETRY),
    TL_NAMED(IDIGNORE),
    TL_NAMED(IDYES),
    TL_NAMED(IDNO),
};
#undef TL_NAMED

// Control styles are built on top of these, so a control is a visible child unless NOT clears the
// bits.
constexpr uint32_t kChildDefaults = WS_CHILD | WS_VISIBLE;
// Used only when a dialog has no STYLE; the CAPTION and FONT bits are added either way.
constexpr uint32_t kDialogDefaults = WS_POPUP | WS_BORDER | WS_SYSMENU;
// Caps how far unary can recurse through '-', '~' and parentheses, so input nested too deeply
// fails with a message instead of using up the stack.
constexpr int kMaxNesting = 32;

// The short control statements: their class and default style, and whether a text comes first.
struct ShortForm {
  std::string_view keyword;
  std::string_view className;
  uint32_t style;
  bool hasText;
};
// A form's style is or-ed with kChildDefaults in control(). When hasText is false, the statement
// starts with the control ID.
constexpr ShortForm kShortForms[] = {
    {"LTEXT", "Static", SS_LEFT | WS_GROUP, true},
    {"CTEXT", "Static", SS_CENTER | WS_GROUP, true},
    {"RTEXT", "Static", SS_RIGHT | WS_GROUP, true},
    {"PUSHBUTTON", "Button", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"GROUPBOX", "Button", BS_GROUPBOX, true},
    {"CHECKBOX", "Button", BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", "Button", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"RADIOBUTTON", "Button", BS_RADIOBUTTON, true},
    {"AUTORADIOBUTTON", "Button", BS_AUTORADIOBUTTON, true},
    {"EDITTEXT", "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"LISTBOX", "ListBox", LBS_NOTIFY | WS_BORDER, false},
};

// Types of the resource compiler whose statements this reader does not take.
constexpr std::string_view kUnsupportedTypes[] = {"MENU",   "MENUEX",     "ACCELERATORS", "STRINGTABLE",
                                                  "CURSOR", "FONT",       "VERSIONINFO",  "MESSAGETABLE",
                                                  "HTML",   "DLGINCLUDE", "TEXTINCLUDE",  "TOOLBAR"};

// Accepted in any number and order after the type, then ignored.
constexpr std::string_view kMemoryOptions[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                               "PURE",    "IMPURE",     "SHARED", "NONSHARED"};

class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string_view sourceName) : tokens_(std::move(tokens)), source_(sourceName) {}

  // statement either consumes tokens or throws, so this loop always advances.
  ResourceScript run() {
    ResourceScript script;
    while (peek().kind != TokenKind::End) statement(script);
    return script;
  }

 private:
  const Token& peek() const { return tokens_[pos_]; }
  // Never moves past the last token, so reading at the end keeps returning that token. This
  // assumes tokens_ is not empty.
  const Token& next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  [[noreturn]] void failAt(int line, const std::string& what) const {
    throw ResourceError(std::string(source_) + ":" + std::to_string(line) + ": " + what);
  }
  // A fault of the token at hand.
  [[noreturn]] void fail(const std::string& what) const { failAt(peek().line, what); }
  // Something missing after the last token read: a comma missing at the end of a line
  // belongs to that line, not to the next one.
  [[noreturn]] void failAfter(const std::string& what) const {
    failAt(pos_ > 0 ? tokens_[pos_ - 1].line : peek().line, what);
  }

  static std::string describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::End:
        return "the end of the script";
      case TokenKind::Number:
        return std::to_string(token.number);
      case TokenKind::String:
        return "\"" + token.text + "\"";
      default:
        return "'" + token.text + "'";
    }
  }

  // Keywords match in any case.
  bool isKeyword(std::string_view word) const {
    return peek().kind == TokenKind::Name && base::equalsIgnoreCase(peek().text, word);
  }
  bool acceptKeyword(std::string_view word) {
    if (!isKeyword(word)) return false;
    ++pos_;
    return true;
  }
  // Punctuation tokens are compared by their first character.
  bool isPunct(char c) const { return peek().kind == TokenKind::Punct && peek().text[0] == c; }
  bool acceptPunct(char c) {
    if (!isPunct(c)) return false;
    ++pos_;
    return true;
  }
  void expectPunct(char c) {
    if (!acceptPunct(c)) failAfter(std::string("expected '") + c + "' but found " + describe(peek()));
  }
  std::string expectString(std::string_view what) {
    if (peek().kind != TokenKind::String)
      failAfter("expected " + std::string(what) + " in quotes but found " + describe(peek()));
    return next().text;
  }

  void statement(ResourceScript& script) {
    // The name may be a word, a quoted string or a number.
    std::string name = resourceNameToken();
    if (peek().kind != TokenKind::Name)
      fail("expected a resource type after " + name + " but found " + describe(peek()));
    int typeLine = peek().line;
    std::string type = next().text;
    while (std::any_of(std::begin(kMemoryOptions), std::end(kMemoryOptions),
                       [&](std::string_view option) { return isKeyword(option); }))
      ++pos_;
    if (base::equalsIgnoreCase(type, "DIALOG") || base::equalsIgnoreCase(type, "DIALOGEX")) {
      checkUnique(script.dialogs, name);
      // Duplicates are refused before the body is parsed. Dialog names are checked only against
      // other dialogs, and icons and bitmaps each have their own list, so one name may serve a
      // dialog and an icon.
      script.dialogs.push_back(dialog(std::move(name), base::equalsIgnoreCase(type, "DIALOGEX")));
    } else if (base::equalsIgnoreCase(type, "ICON") || base::equalsIgnoreCase(type, "BITMAP")) {
      auto& list = base::equalsIgnoreCase(type, "ICON") ? script.icons : script.bitmaps;
      checkUnique(list, name);
      list.push_back(FileResource{std::move(name), expectString("a file name")});
    } else if (isUserType(type) && (isKeyword("BEGIN") || isPunct('{'))) {
      // User data clashes only on type and name together: two MYDATA 1 clash, but MYDATA 1 and
      // OTHER 1 do not.
      for (const DataResource& entry : script.data)
        if (base::equalsIgnoreCase(entry.type, type) && sameResourceName(entry.name, name))
          fail("resource " + name + " is defined twice");
      std::vector<DataValue> values = dataValues(type);
      script.data.push_back(DataResource{std::move(type), std::move(name), std::move(values)});
    } else {
      failAt(typeLine, "unsupported resource type " + type);
    }
  }

  static bool isUserType(std::string_view type) {
    return std::none_of(std::begin(kUnsupportedTypes), std::end(kUnsupportedTypes),
                        [type](std::string_view known) { return base::equalsIgnoreCase(known, type); });
  }

  // BEGIN "text", number... END: strings and numeric expressions, separated by commas.
  std::vector<DataValue> dataValues(const std::string& type) {
    // Consumes the BEGIN or '{' checked by statement. END and '}' both close the block; they need
    // not match the opener.
    next();
    std::vector<DataValue> values;
    while (!acceptKeyword("END") && !acceptPunct('}')) {
      if (!values.empty()) expectPunct(',');
      if (peek().kind == TokenKind::End) fail("resource of type " + type + " has no END");
      if (peek().kind == TokenKind::String)
        values.emplace_back(next().text);
      else
        values.emplace_back(expression());
    }
    return values;
  }

  template <typename List>
  void checkUnique(const List& list, const std::string& name) const {
    for (const auto& entry : list)
      if (sameResourceName(entry.name, name)) fail("resource " + name + " is defined twice");
  }

  std::string resourceNameToken() {
    const Token& token = peek();
    if (token.kind == TokenKind::Name || token.kind == TokenKind::String) return next().text;
    // 101 becomes "#101", so a numeric name never equals a word name. Numbers above 0xFFFF are
    // refused.
    if (token.kind == TokenKind::Number && token.number <= 0xFFFF) return "#" + std::to_string(next().number);
    fail("expected a resource name but found " + describe(token));
  }

  DialogTemplate dialog(std::string name, bool extended) {
    DialogTemplate result;
    result.name = std::move(name);
    rectangle(result.x, result.y, result.cx, result.cy);
    // DIALOGEX allows a fifth number after the rectangle; it is parsed and dropped.
    if (extended && acceptPunct(',')) expression();  // help context: not kept
    std::optional<uint32_t> style;
    uint32_t added = 0;
    while (!isKeyword("BEGIN") && !(peek().kind == TokenKind::Punct && peek().text == "{")) {
      if (acceptKeyword("STYLE")) {
        // STYLE replaces the defaults rather than adding to them, and the last STYLE wins.
        style = styleList(0);
      } else if (acceptKeyword("EXSTYLE")) {
        styleList(0);  // extended styles have no meaning here
      } else if (acceptKeyword("CAPTION")) {
        result.caption = expectString("a caption");
        added |= WS_CAPTION;
      } else if (acceptKeyword("CLASS")) {
        if (peek().kind == TokenKind::Name)
          result.className = next().text;
        else
          result.className = expectString("a class name");
      } else if (acceptKeyword("FONT")) {
        result.fontPointSize = coordinate("a font size", 1, 255);
        expectPunct(',');
        result.fontName = expectString("a font name");
        if (extended)
          while (acceptPunct(',')) expression();  // weight, italic, character set
        added |= DS_SETFONT;
      } else {
        fail("expected a dialog option or BEGIN but found " + describe(peek()));
      }
    }
    // STYLE WS_CHILD with a CAPTION gives WS_CHILD|WS_CAPTION. No STYLE but a FONT gives
    // WS_POPUP|WS_BORDER|WS_SYSMENU|DS_SETFONT.
    result.style = style.value_or(kDialogDefaults) | added;
    // Consumes the BEGIN or '{' that ended the option loop.
    next();
    while (!acceptKeyword("END") && !acceptPunct('}')) {
      if (peek().kind == TokenKind::End) fail("dialog " + result.name + " has no END");
      result.items.push_back(control(extended));
    }
    return result;
  }

  DialogItem control(bool extended) {
    if (peek().kind != TokenKind::Name) fail("expected a control statement but found " + describe(peek()));
    std::string keyword = next().text;
    DialogItem item;
    if (base::equalsIgnoreCase(keyword, "CONTROL")) {
      item.text = controlText();
      expectPunct(',');
      item.id = controlId();
      expectPunct(',');
      if (peek().kind == TokenKind::Name)
        item.className = next().text;
      else
        item.className = expectString("a class name");
      expectPunct(',');
      // Starts from kChildDefaults, so "NOT WS_VISIBLE" gives a hidden control.
      item.style = styleList(kChildDefaults);
      expectPunct(',');
      rectangle(item.x, item.y, item.cx, item.cy);
      // Under DIALOGEX, up to two more comma-separated values may follow the rectangle; they are
      // parsed and dropped.
      trailingNumbers(extended ? 2 : 0);
      return item;
    }
    auto form = std::find_if(std::begin(kShortForms), std::end(kShortForms),
                             [&](const ShortForm& f) { return base::equalsIgnoreCase(f.keyword, keyword); });
    if (form == std::end(kShortForms)) fail("unsupported control statement " + keyword);
    item.className = std::string(form->className);
    if (form->hasText) {
      item.text = controlText();
      expectPunct(',');
    }
    item.id = controlId();
    expectPunct(',');
    rectangle(item.x, item.y, item.cx, item.cy);
    // The defaults come first, and an optional style list then builds on them: PUSHBUTTON with ",
    // NOT WS_TABSTOP" gives WS_CHILD|WS_VISIBLE|BS_PUSHBUTTON.
    item.style = kChildDefaults | form->style;
    if (acceptPunct(',')) item.style = styleList(item.style);
    // After the style, one more value is allowed, or two under DIALOGEX; each is parsed like a
    // style and dropped.
    trailingNumbers(extended ? 2 : 1);
    return item;
  }

  std::string controlText() {
    // A number becomes its decimal text: 5 gives "5".
    if (peek().kind == TokenKind::Number) return std::to_string(next().number);
    // A bare word that is not in kNamedValues is taken as the text. A named value such as IDOK
    // falls through, so the error asks for a text in quotes.
    if (peek().kind == TokenKind::Name && !isNamedValue(peek().text)) return next().text;
    return expectString("a control text");
  }

  // The range admits both -1 and unsigned 16-bit IDs.
  int controlId() { return static_cast<int>(coordinate("a control ID", -32768, 65535)); }

  void trailingNumbers(int allowed) {
    // Stops at the first missing comma, after at most `allowed` values.
    for (int i = 0; i < allowed && acceptPunct(','); ++i) styleList(0);
  }

  void rectangle(int& x, int& y, int& cx, int& cy) {
    x = coordinate("x", -32768, 32767);
    expectPunct(',');
    y = coordinate("y", -32768, 32767);
    expectPunct(',');
    cx = coordinate("a width", 0, 32767);
    expectPunct(',');
    cy = coordinate("a height", 0, 32767);
  }

  int coordinate(std::string_view what, int64_t low, int64_t high) {
    int64_t value = expression();
    if (value < low || value > high) fail(std::string(what) + " " + std::to_string(value) + " is out of range");
    return static_cast<int>(value);
  }

  // style [| [NOT] style]...: each term is or-ed in, a NOT term cleared, left to right.
  uint32_t styleList(uint32_t value) {
    do {
      bool clear = acceptKeyword("NOT");
      auto term = static_cast<uint32_t>(expression());
      // NOT clears its term from what came before: starting from WS_CHILD|WS_VISIBLE, "NOT
      // WS_VISIBLE | WS_BORDER" gives WS_CHILD|WS_BORDER.
      value = clear ? value & ~term : value | term;
    } while (acceptPunct('|'));
    return value;
  }

  // Sums and differences of signed terms; bitwise or only inside parentheses.
  int64_t expression() {
    // '|' is not handled here, so in a style list "A | B" is two terms of styleList. Inside
    // parentheses, unary takes it.
    int64_t value = unary();
    while (true) {
      if (acceptPunct('+'))
        value = clamp(value + unary());
      else if (acceptPunct('-'))
        value = clamp(value - unary());
      else
        return value;
    }
  }

  int64_t unary() {
    if (depth_ > kMaxNesting) fail("expression nested too deeply");
    ++depth_;
    int64_t value = 0;
    if (acceptPunct('-')) {
      value = -unary();
    } else if (acceptPunct('~')) {
      // '~' works on 32 bits: ~0 is 0xFFFFFFFF, not -1.
      value = ~static_cast<uint32_t>(unary());
    } else if (acceptPunct('(')) {
      value = expression();
      while (acceptPunct('|')) value = static_cast<uint32_t>(value) | static_cast<uint32_t>(expression());
      expectPunct(')');
    } else if (peek().kind == TokenKind::Number) {
      value = next().number;
    } else if (peek().kind == TokenKind::Name) {
      auto named = namedValue(peek().text);
      // Names must be spelled exactly as in the table: "ws_child" is unknown.
      if (!named) fail("unknown name " + peek().text);
      next();
      value = *named;
    } else {
      fail("expected a number but found " + describe(peek()));
    }
    // Not restored when fail throws; the parser is not used again after a throw.
    --depth_;
    return value;
  }

  int64_t clamp(int64_t value) const {
    // The bound ±0xFFFFFFFF lets any uint32 or its negation through, and keeps the next sum well
    // inside int64.
    if (value < -0xFFFFFFFFll || value > 0xFFFFFFFFll) fail("number out of range");
    return value;
  }

  static std::optional<uint32_t> namedValue(std::string_view name) {
    for (const NamedValue& named : kNamedValues)
      if (named.name == name) return named.value;
    return std::nullopt;
  }
  static bool isNamedValue(std::string_view name) { return namedValue(name).has_value(); }

  std::vector<Token> tokens_;
  std::string_view source_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

ResourceScript parseResourceScript(std::string_view text, std::string_view sourceName,
                                   const IncludeReader& readInclude) {
  // Each call tokenizes the whole text first, then parses it with a fresh Parser.
  return Parser(tokenizeResourceScript(text, sourceName, readInclude), sourceName).run();
}

// Names match in any case, so "MyDlg" and "MYDLG" are the same. Numeric names are compared in
// their "#n" form.
bool sameResourceName(std::string_view a, std::string_view b) { return base::equalsIgnoreCase(a, b); }

}  // namespace tl::res
