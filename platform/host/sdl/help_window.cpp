/*
 * Implements the help window. show loads a session's document and topic, and go switches topics.
 * renderIfNeeded lays the lines out on demand and paints the button bar, text, links and scroll
 * bar into a Canvas. handleEvent turns mouse and keys into navigation and scrolling. Changes only
 * set dirty_ and reset laidOutFor_. The next renderIfNeeded lays out again when the window size
 * differs from laidOutFor_ and repaints when dirty_ is set. Link and button rectangles and the
 * scroll bar layout are rebuilt on each paint, so input is tested against what was last drawn.
 */
#include "help_window.h"

#include <algorithm>

#include "look.h"
#include "window_mapping.h"

namespace tl::host::sdl {
namespace {

constexpr int kBodyPoints = 10;
constexpr int kHeadingPoints = 13;
// In pixels at scale 1.
constexpr int kButtonBar = 28;
constexpr int kMargin = 10;
constexpr int kScrollBarSide = 16;
constexpr Color kLinkColor = rgb(0, 128, 0);

// 480 x 400 at scale 1, no more than nine tenths of the screen's work area, which leaves room for
// the window manager's frame.
std::pair<int, int> firstSize(int scale) {
  // Falls back to 1024 x 768 when SDL cannot report the usable bounds. On that fallback at scale
  // 2, the size is min(960, 921) x min(800, 691) = 921 x 691.
  SDL_Rect bounds{};
  if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) bounds = SDL_Rect{0, 0, 1024, 768};
  return {std::min(480 * scale, bounds.w * 9 / 10), std::min(400 * scale, bounds.h * 9 / 10)};
}

}  // namespace

HelpWindow::HelpWindow(FontSet& fonts, int scale)
    : fonts_(fonts),
      scale_(scale),
      window_("Help", firstSize(scale).first, firstSize(scale).second, false),
      width_(firstSize(scale).first),
      height_(firstSize(scale).second) {}

void HelpWindow::show(const tl::help::HelpSession& session) {
  document_ = session.document;
  problem_ = session.problem;
  file_ = session.file;
  // A new session clears the history, so Back starts greyed. go is called with remember false, so
  // the topic from any earlier session is not pushed either.
  history_.clear();
  go(session.topic, false);
  window_.setTitle(document_ && !document_->title.empty() ? document_->title : "Help - " + file_);
  mapWindow(window_.sdl());
  SDL_ShowWindow(window_.sdl());
  SDL_RaiseWindow(window_.sdl());
}

void HelpWindow::go(const std::string& topic, bool remember) {
  // Only a non-empty current topic is pushed, so the first topic ever shown never becomes a Back
  // target.
  if (remember && !topic_.empty()) history_.push_back(topic_);
  topic_ = topic;
  // Resetting laidOutFor_ forces renderIfNeeded to lay out again even when the window size has not
  // changed.
  laidOutFor_.reset();
  scroll_ = 0;
  dirty_ = true;
}

// Lines of the topic, broken at spaces to the window's width, with the links' places kept.
void HelpWindow::layout(int width) {
  lines_.clear();
  const Font& body = fonts_.font(kBodyPoints);
  const Font& heading = fonts_.font(kHeadingPoints);
  int margin = kMargin * scale_;
  if (!document_) {
    // With no document, shows a heading line naming the file, followed by the problem text wrapped
    // to the page width.
    lines_.push_back(Line{"Cannot show help: " + file_, {}, {}, true, false, 0});
    for (const std::string& text : body.wrap(problem_, width - 2 * margin))
      lines_.push_back(Line{text, {}, {}, false, false, 0});
    return;
  }
  const tl::help::HelpTopic* topic = document_->topic(topic_);
  // An unknown topic ID falls back to the document's index.
  if (!topic) topic = &document_->index();
  for (const std::string& text : heading.wrap(topic->title, width - 2 * margin))
    lines_.push_back(Line{text, {}, {}, true, false, 0});
  for (const auto& paragraph : topic->paragraphs) {
    lines_.push_back(Line{});
    int indent = paragraph.listItem ? 16 * scale_ : 0;
    const std::string& text = paragraph.text;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
      // As many whole words as fit; at least one.
      size_t end = start, best = std::string::npos;
      // best ends the longest prefix that fits. The first word is taken even when too wide, so
      // each pass advances. Example: for "ab cd ef" where only "ab cd" fits, the prefixes ending
      // at 2 and 5 fit and the one ending at 8 does not. The loop breaks with best 5, the line is
      // "ab cd", and start then skips the space to 6.
      while (end < text.size()) {
        size_t next = text.find(' ', end + 1);
        if (next == std::string::npos) next = text.size();
        if (body.width(std::string_view(text).substr(start, next - start)) > width - 2 * margin - indent &&
            best != std::string::npos)
          break;
        best = next;
        end = next;
      }
      Line line{text.substr(start, best - start), {}, {}, false, paragraph.listItem && first, indent};
      for (const auto& link : paragraph.links) {
        // Link ranges are byte offsets into the whole paragraph. Each is clipped to this line's
        // span [start, best) and stored relative to the line, so a link that wraps yields one
        // range on each line it touches.
        size_t from = std::max(link.start, start), to = std::min(link.start + link.length, best);
        if (from < to) {
          line.linkRanges.emplace_back(from - start, to - start);
          line.linkTargets.push_back(link.target);
        }
      }
      lines_.push_back(std::move(line));
      first = false;
      start = best;
      while (start < text.size() && text[start] == ' ') ++start;
    }
  }
}

void HelpWindow::layoutToFit() {
  layout(width_);
  // The first layout at full width decides whether the text overflows the page. Only then is it
  // laid out again, narrower by the scroll bar's width.
  scrollBarShown_ = contentHeight() > viewHeight();
  if (scrollBarShown_) layout(width_ - kScrollBarSide * scale_);
  laidOutFor_ = std::pair{width_, height_};
  // Clamps the scroll so that a shorter topic or a taller window does not leave the view past the
  // end.
  scroll_ = std::clamp(scroll_, 0, maxScroll());
}

int HelpWindow::viewHeight() const { return height_ - kButtonBar * scale_; }

int HelpWindow::lineHeight(const Line& line) const {
  return fonts_.font(line.heading ? kHeadingPoints : kBodyPoints).height();
}

int HelpWindow::contentHeight() const {
  // Sums a margin at top and bottom plus each line's font height. The empty separator lines
  // between paragraphs count as body lines.
  int total = 2 * kMargin * scale_;
  for (const Line& line : lines_) total += lineHeight(line);
  return total;
}

void HelpWindow::scrollTo(int y) {
  scroll_ = std::clamp(y, 0, maxScroll());
  dirty_ = true;
}

// A press on the scroll bar: the arrows scroll a line, the track a page, the thumb is taken.
void HelpWindow::scrollBarPress(int x, int y) {
  int line = fonts_.font(kBodyPoints).height();
  // The arrows are tested before the enabled check. scrollTo clamps to 0..maxScroll, so this is
  // harmless when nothing can scroll.
  if (scrollBar_.up.contains(x, y)) return scrollTo(scroll_ - line);
  if (scrollBar_.down.contains(x, y)) return scrollTo(scroll_ + line);
  if (!scrollBar_.enabled) return;
  if (scrollBar_.thumb.contains(x, y)) {
    // Records the pointer's offset inside the thumb, so that dragging keeps the same point of the
    // thumb under the pointer.
    thumbGrab_ = y - scrollBar_.thumb.y;
  } else if (y < scrollBar_.thumb.y) {
    // A press on the track moves a page less one body line, so one line stays visible from the
    // previous page.
    scrollTo(scroll_ - viewHeight() + line);
  } else {
    scrollTo(scroll_ + viewHeight() - line);
  }
}

void HelpWindow::renderIfNeeded() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.sdl(), &w, &h);
  // A hidden window is neither laid out nor painted. A size change is caught on the first call
  // after it is shown, because width_ and height_ are compared then.
  if (!(SDL_GetWindowFlags(window_.sdl()) & SDL_WINDOW_SHOWN)) return;
  if (w != width_ || h != height_) width_ = w, height_ = h, dirty_ = true;
  if (!dirty_) return;
  dirty_ = false;
  if (laidOutFor_ != std::pair{width_, height_}) layoutToFit();
  Canvas canvas(width_, height_);
  const Font& body = fonts_.font(kBodyPoints);
  const Font& heading = fonts_.font(kHeadingPoints);
  int bar = kButtonBar * scale_, margin = kMargin * scale_;
  canvas.fillRect(Rect{0, 0, width_, bar}, colors::kFace);
  canvas.hline(0, bar - 1, width_, colors::kText);
  int x = 4 * scale_;
  // The button rectangles are recomputed on every paint and written through the pointers, so
  // handleEvent tests the last drawn positions. Back is drawn grey while the history is empty.
  for (auto [label, rect] : {std::pair<const char*, Rect*>{"&Contents", &contentsButton_}, {"&Back", &backButton_}}) {
    int w2 = body.width(parseCaption(label, true).text) + 16 * scale_;
    *rect = Rect{x, 4 * scale_, w2, bar - 8 * scale_};
    canvas.frameRect(*rect, colors::kText);
    canvas.bevel(rect->inset(scale_), colors::kHighlight, colors::kShadow, scale_);
    bool usable = rect == &contentsButton_ || !history_.empty();
    body.draw(canvas, label, x + 8 * scale_, rect->y + (rect->h - body.height()) / 2,
              usable ? colors::kText : colors::kGrayText, true);
    x += w2 + 4 * scale_;
  }
  int side = scrollBarShown_ ? kScrollBarSide * scale_ : 0;
  Rect page{0, bar, width_ - side, height_ - bar};
  canvas.fillRect(page, colors::kWindow);
  canvas.pushClip(page);
  links_.clear();
  // Lines start one margin below the bar and move up by scroll_; the page clip hides those above
  // or below the page.
  int y = bar + margin - scroll_;
  for (const Line& line : lines_) {
    const Font& font = line.heading ? heading : body;
    int lineX = margin + line.indent;
    if (line.bullet)
      canvas.fillRect(Rect{margin + 4 * scale_, y + font.height() / 2 - 2 * scale_, 4 * scale_, 4 * scale_},
                      colors::kText);
    font.draw(canvas, line.text, lineX, y, colors::kText);
    for (size_t i = 0; i < line.linkRanges.size(); ++i) {
      auto [from, to] = line.linkRanges[i];
      int start = font.width(std::string_view(line.text).substr(0, from));
      std::string_view label = std::string_view(line.text).substr(from, to - from);
      Rect spot{lineX + start, y, font.width(label), font.height()};
      // Each link is painted over its text: the spot is cleared to the page colour, the text is
      // redrawn in the link colour, and it is underlined one unit below the ascent. The spot is
      // then recorded for hit tests.
      canvas.fillRect(spot, colors::kWindow);
      font.draw(canvas, label, spot.x, y, kLinkColor);
      canvas.hline(spot.x, y + font.ascent() + scale_, spot.w, kLinkColor);
      links_.push_back(LinkSpot{spot, line.linkTargets[i]});
    }
    y += font.height();
  }
  canvas.popClip();
  // The layout is reset first, so that while no bar is shown, a press tests against empty
  // rectangles and hits nothing.
  scrollBar_ = ScrollBarLayout{};
  if (scrollBarShown_) {
    scrollBar_ = verticalScrollBar(Rect{width_ - side, bar, side, height_ - bar}, scroll_, maxScroll(), true);
    paintScrollBar(canvas, scrollBar_, scale_);
  }
  window_.present(canvas);
  takeSnapshot(window_, "help", width_, height_, page, false);
}

std::optional<tl::user::DriverWindowView> HelpWindow::view() const {
  const Uint32 flags = SDL_GetWindowFlags(window_.sdl());
  // No view is given before the first layout, because lines_ and scrollBarShown_ do not yet
  // describe the topic.
  if (!(flags & SDL_WINDOW_SHOWN) || !laidOutFor_) return std::nullopt;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_.sdl(), &x, &y);
  tl::user::DriverWindowView view;
  view.key = "help";
  view.title = SDL_GetWindowTitle(window_.sdl());
  view.frame = {x, y, width_, height_};
  const int bar = kButtonBar * scale_, margin = kMargin * scale_;
  const int side = scrollBarShown_ ? kScrollBarSide * scale_ : 0;
  view.page = {x, y + bar, width_ - side, height_ - bar};
  // Uses screen coordinates: the window position plus the same offsets renderIfNeeded paints with,
  // so these rectangles match the painted lines.
  int lineY = y + bar + margin - scroll_;
  for (const Line& line : lines_) {
    const Font& font = fonts_.font(line.heading ? kHeadingPoints : kBodyPoints);
    view.lines.push_back({line.text, {x + margin + line.indent, lineY, font.width(line.text), font.height()}});
    lineY += font.height();
  }
  if (scrollBarShown_) view.scrollBar = tl::user::ScreenRect{x + width_ - side, y + bar, side, height_ - bar};
  view.active = flags & SDL_WINDOW_INPUT_FOCUS;
  return view;
}

void HelpWindow::handleEvent(const SDL_Event& event) {
  const Font& body = fonts_.font(kBodyPoints);
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        // Closing only hides the window, so the object and its history survive until the next
        // show. Any other window event just forces a repaint.
        SDL_HideWindow(window_.sdl());
      } else {
        dirty_ = true;
      }
      return;
    case SDL_MOUSEWHEEL:
      // Scrolls three body lines per wheel notch; a positive wheel y scrolls toward the top.
      scrollTo(scroll_ - event.wheel.y * 3 * body.height());
      return;
    case SDL_MOUSEBUTTONDOWN: {
      if (event.button.button != SDL_BUTTON_LEFT) return;
      int x = event.button.x, y = event.button.y;
      if (scrollBar_.bar.contains(x, y)) return scrollBarPress(x, y);
      // Contents is remembered like a link, so Back returns from the index to the topic before it.
      if (contentsButton_.contains(x, y)) return go("index", true);
      if (backButton_.contains(x, y) && !history_.empty()) {
        std::string previous = history_.back();
        history_.pop_back();
        return go(previous, false);
      }
      // Links are tested in paint order, and the first rectangle that contains the point wins.
      for (const LinkSpot& link : links_)
        if (link.rect.contains(x, y)) return go(link.target, true);
      return;
    }
    case SDL_MOUSEMOTION:
      if (thumbGrab_ && scrollBar_.enabled) {
        // travel is at least 1 so the division cannot be by zero. The thumb's top, relative to the
        // track, maps linearly onto 0..maxScroll. Example: travel 100, maxScroll 400 and a thumb
        // top 25 below the track give a scroll of 100.
        int travel = std::max(1, scrollBar_.track.h - scrollBar_.thumb.h);
        scrollTo((event.motion.y - *thumbGrab_ - scrollBar_.track.y) * maxScroll() / travel);
      }
      return;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) thumbGrab_.reset();
      return;
    case SDL_KEYDOWN:
      switch (event.key.keysym.sym) {
        case SDLK_UP:
          return scrollTo(scroll_ - body.height());
        case SDLK_DOWN:
          return scrollTo(scroll_ + body.height());
        case SDLK_PAGEUP:
          return scrollTo(scroll_ - viewHeight() + body.height());
        case SDLK_PAGEDOWN:
        case SDLK_SPACE:
          return scrollTo(scroll_ + viewHeight() - body.height());
        case SDLK_HOME:
          return scrollTo(0);
        case SDLK_END:
          // A value far past any content, which scrollTo clamps to maxScroll.
          return scrollTo(1 << 30);
        case SDLK_c:
          return go("index", true);
        case SDLK_b:
        case SDLK_BACKSPACE:
          if (!history_.empty()) {
            std::string previous = history_.back();
            history_.pop_back();
            go(previous, false);
          }
          return;
        case SDLK_ESCAPE:
          SDL_HideWindow(window_.sdl());
          return;
        default:
          return;
      }
    default:
      return;
  }
}

}  // namespace tl::host::sdl
