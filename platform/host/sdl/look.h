// How a dialog's client area looks: the face, the controls in the look of the custom control
// library (Bordlg dialogs) or in the plain look of the standard classes, and the pixels that
// GDI drew into the window.
#pragma once

#include <map>
#include <optional>

#include "canvas.h"
#include "text.h"
#include "user/inspect.h"

namespace tl::host::sdl {

namespace colors {
constexpr Color kFace = rgb(192, 192, 192);
constexpr Color kShadow = rgb(128, 128, 128);
constexpr Color kHighlight = rgb(255, 255, 255);
constexpr Color kText = rgb(0, 0, 0);
constexpr Color kGrayText = rgb(128, 128, 128);
constexpr Color kWindow = rgb(255, 255, 255);
constexpr Color kSelection = rgb(0, 0, 128);
constexpr Color kSelectionText = rgb(255, 255, 255);
constexpr Color kActiveCaption = rgb(0, 0, 128);
constexpr Color kInactiveCaption = rgb(255, 255, 255);
}  // namespace colors

// How far an edit field's text is scrolled to the left. A text the program sets shows from its
// start until the caret moves.
struct EditScroll {
  int offset = 0;
  unsigned textSets = 0;
  std::optional<int> heldCaretX;
};

// What the driver knows about a window beyond its model: the button held down by the mouse,
// how far each edit field is scrolled.
struct ViewState {
  HWND pressedButton = 0;
  std::map<HWND, EditScroll> editScroll;
  unsigned messageBoxIcon = 0;  // MB_ICONHAND, MB_ICONEXCLAMATION, ... of a message box
  Rect iconRect;                // where that icon stands, in client pixels
};

// A list box's scroll bar, in client pixels; empty when the list has none.
struct ScrollBarLayout {
  Rect bar, up, down, track, thumb;
  bool enabled = false;
  int rows = 1;    // entries that fit
  int maxTop = 0;  // the largest top index
};
ScrollBarLayout scrollBarOf(const tl::user::ControlView& list, int itemHeight, int scale, bool custom);
// A vertical scroll bar filling `bar`, its thumb at `position` of 0 to `maxPosition` (none when
// `maxPosition` is 0); `rows` and `maxTop` are left for the caller.
ScrollBarLayout verticalScrollBar(Rect bar, int position, int maxPosition, bool enabled);
// Draws a scroll bar: face, arrows, dotted track and thumb.
void paintScrollBar(Canvas& canvas, const ScrollBarLayout& bar, int scale, int originX = 0, int originY = 0);

// Where an edit field's text runs, in client pixels.
Rect editTextArea(const tl::user::ControlView& edit, bool custom, int scale);

// True for the control library's look: the dialog class Bordlg.
bool usesCustomLook(const tl::user::WindowView& view);

// Paints the client area at `origin` (its top-left pixel on the canvas).
void paintClient(Canvas& canvas, int originX, int originY, const tl::user::WindowView& view, const Font& font,
                 int itemHeight, int scale, ViewState& state);

}  // namespace tl::host::sdl
