// The help engine's window: the help file's topics, starting at its index, readable and
// scrollable (a vertical scroll bar when the topic is taller than the page), with links between
// topics, Contents and Back. HELP_QUIT closes it.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "help/help_document.h"
#include "look.h"
#include "text.h"
#include "top_window.h"
#include "user/display_driver.h"

namespace tl::host::sdl {

class HelpWindow {
 public:
  HelpWindow(FontSet& fonts, int scale);
  // Shows a session's file at its topic (again, when it was already open).
  void show(const tl::help::HelpSession& session);
  Uint32 id() const { return window_.id(); }
  // Input for this window; the events whose windowID is id().
  void handleEvent(const SDL_Event& event);
  void renderIfNeeded();
  // What the window shows, for the accessibility bridge; none while it is hidden.
  std::optional<tl::user::DriverWindowView> view() const;
  // The topic shown (its ID), for tests.
  const std::string& topicId() const { return topic_; }

 private:
  struct LinkSpot {
    Rect rect;
    std::string target;
  };
  struct Line {
    std::string text;
    std::vector<std::pair<size_t, size_t>> linkRanges;  // byte ranges of `text` that are links
    std::vector<std::string> linkTargets;
    bool heading = false;
    bool bullet = false;
    int indent = 0;
  };
  void go(const std::string& topic, bool remember);
  // Lays the topic out for the window's size: beside a scroll bar when it is taller than the page.
  void layoutToFit();
  void layout(int width);
  void scrollTo(int y);
  int viewHeight() const;
  int contentHeight() const;
  int lineHeight(const Line& line) const;
  int maxScroll() const { return std::max(0, contentHeight() - viewHeight()); }
  void scrollBarPress(int x, int y);

  FontSet& fonts_;
  int scale_;
  SdlSurfaceWindow window_;
  std::optional<tl::help::HelpDocument> document_;
  std::string problem_, file_, topic_;
  std::vector<std::string> history_;
  std::vector<Line> lines_;
  std::vector<LinkSpot> links_;
  Rect contentsButton_, backButton_;
  int width_, height_;
  std::optional<std::pair<int, int>> laidOutFor_;  // the window size the lines were laid out for
  bool scrollBarShown_ = false;
  ScrollBarLayout scrollBar_;
  std::optional<int> thumbGrab_;  // while the thumb is dragged: where the pointer holds it
  int scroll_ = 0;
  bool dirty_ = true;
};

}  // namespace tl::host::sdl
