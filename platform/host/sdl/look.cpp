/*
 * Paints a dialog's client area and its controls in a grey 3-D style, and computes the scroll bar
 * geometry that painting and input share. paintClient fills the client and blends the window's GDI
 * surface over it. It then draws any message box icon and hands each visible control to Painter in
 * two passes, statics first. Painter carries the canvas, font, scale, the custom flag set for
 * Bordlg-class windows, and the ViewState that holds edit scroll positions and the pressed button.
 * It picks a drawing routine by control kind and style bits. scrollBarOf and verticalScrollBar
 * return rectangles that listBox paints and that callers can hit-test, so the two agree.
 */
#include "look.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "gdi/window_surface.h"

#include "base/text.h"

namespace tl::host::sdl {
namespace {

using tl::user::ControlKind;
using tl::user::ControlView;
using tl::user::WindowView;

// Values of the low four style bits of BorShade controls. shade draws nothing for any value other
// than 0 to 3.
constexpr DWORD kShadeGroup = 0x0001;  // BorShade: a recessed box around a group
constexpr DWORD kShadeHorizontalDip = 0x0002;
constexpr DWORD kShadeVerticalDip = 0x0003;

bool classIs(const ControlView& control, std::string_view name) {
  return tl::base::equalsIgnoreCase(control.className, name);
}

Rect rectOf(const RECT& r, int ox, int oy) {
  return Rect{ox + static_cast<int>(r.left), oy + static_cast<int>(r.top), static_cast<int>(r.right - r.left),
              static_cast<int>(r.bottom - r.top)};
}

struct Painter {
  Canvas& canvas;
  const Font& font;
  int scale;
  // custom selects the Bordlg variant: etched grey text, a bevel plus a black frame for sunken
  // borders, and square button corners.
  bool custom;
  ViewState& state;
  // The list box row height in pixels; scrollBarOf uses the same value, so painted rows and scroll
  // limits agree.
  int itemHeight;

  Color textColor(const ControlView& c) const { return c.enabled ? colors::kText : colors::kGrayText; }

  // Greyed text of the control library: grey with a white etch below and to the right.
  void caption(const ControlView& c, std::string_view text, int x, int y) {
    // In the custom look, disabled text first gets a highlight copy one pixel down and right, so
    // the grey text over it looks etched.
    if (!c.enabled && custom) font.draw(canvas, text, x + 1, y + 1, colors::kHighlight, true);
    // The last argument is false only for statics styled SS_NOPREFIX; every other control passes
    // true.
    font.draw(canvas, text, x, y, textColor(c), !(c.style & SS_NOPREFIX) || c.kind != ControlKind::Static);
  }

  void focusAround(std::string_view text, int x, int y) {
    // The dotted focus box fits the parsed text, 2 pixels wider on each side and 1 taller above
    // and below. Nothing is drawn when the text has no width.
    Caption plain = parseCaption(text, true);
    int w = font.width(plain.text);
    if (w == 0) return;
    canvas.dottedRect(Rect{x - 2, y - 1, w + 4, font.height() + 2}, colors::kText);
  }

  void shade(const ControlView& c, Rect r) {
    DWORD kind = c.style & 0x0F;
    if (kind == kShadeHorizontalDip) {
      canvas.hline(r.x, r.y, r.w, colors::kShadow);
      canvas.hline(r.x, r.y + 1, r.w, colors::kHighlight);
    } else if (kind == kShadeVerticalDip) {
      canvas.vline(r.x, r.y, r.h, colors::kShadow);
      canvas.vline(r.x + 1, r.y, r.h, colors::kHighlight);
    } else if (kind == kShadeGroup || kind == 0) {
      // Recessed: the shadow falls on the upper and left edges.
      canvas.bevel(r, colors::kShadow, colors::kHighlight, scale);
    }
  }

  void staticText(const ControlView& c, Rect r) {
    DWORD align = c.style & 0x0F;
    // SS_BLACKRECT is a solid black box with no text.
    if (align == SS_BLACKRECT) {
      canvas.fillRect(r, colors::kText);
      return;
    }
    canvas.pushClip(r);
    // SS_LEFTNOWORDWRAP and SS_SIMPLE keep the text as one line; the other styles wrap to the
    // control's width. Everything is clipped to the control.
    std::vector<std::string> lines = align == SS_LEFTNOWORDWRAP || align == SS_SIMPLE ? std::vector<std::string>{c.text}
                                                                                      : font.wrap(c.text, r.w, false);
    int y = r.y;
    for (const std::string& line : lines) {
      int w = font.width(parseCaption(line, !(c.style & SS_NOPREFIX)).text);
      // Each line is aligned by its own width. For example, SS_CENTER with r.w 100 and a 40-pixel
      // line puts the line at r.x + 30.
      int x = align == SS_CENTER ? r.x + (r.w - w) / 2 : align == SS_RIGHT ? r.right() - w : r.x;
      caption(c, line, x, y);
      y += font.height();
    }
    canvas.popClip();
  }

  void pushButton(const ControlView& c, Rect r) {
    bool pressed = state.pressedButton == c.hwnd;
    // The default button's black frame is two units deep instead of one; the bevel and the caption
    // clip sit inside it.
    int border = c.isDefaultButton ? 2 * scale : scale;
    canvas.fillRect(r, colors::kFace);
    for (int i = 0; i < border; ++i) canvas.frameRect(r.inset(i), colors::kText);
    if (!custom) {
      // The plain button's rounded corners.
      canvas.pixel(r.x, r.y, colors::kWindow), canvas.pixel(r.right() - 1, r.y, colors::kWindow);
      canvas.pixel(r.x, r.bottom() - 1, colors::kWindow), canvas.pixel(r.right() - 1, r.bottom() - 1, colors::kWindow);
    }
    Rect inner = r.inset(border);
    if (pressed) {
      canvas.bevel(inner, colors::kShadow, colors::kFace, scale);
    } else {
      canvas.bevel(inner, colors::kHighlight, colors::kShadow, 2 * scale);
    }
    Caption plain = parseCaption(c.text, true);
    // A pressed button moves its caption and focus box one unit down and right, matching the
    // flattened bevel.
    int shift = pressed ? scale : 0;
    int x = r.x + (r.w - font.width(plain.text)) / 2 + shift;
    int y = r.y + (r.h - font.height()) / 2 + shift;
    canvas.pushClip(inner);
    caption(c, c.text, x, y);
    if (c.focused) focusAround(c.text, x, y);
    canvas.popClip();
  }

  void checkMark(int x, int y, int size) {
    // The tick is two strokes repeated thick times, one pixel lower each time. With size 12, thick
    // is 2 and the strokes run from (x+2, y+6) to (x+4, y+9) to (x+9, y+3).
    int thick = std::max(1, size / 6);
    for (int t = 0; t < thick; ++t) {
      canvas.line(x + size / 5, y + size / 2 + t, x + size * 2 / 5, y + size * 3 / 4 + t, colors::kText);
      canvas.line(x + size * 2 / 5, y + size * 3 / 4 + t, x + size * 4 / 5, y + size / 4 + t, colors::kText);
    }
  }

  void checkOrRadio(const ControlView& c, Rect r, bool radio) {
    int size = std::min(r.h, 12 * scale);
    int boxX = r.x, boxY = r.y + (r.h - size) / 2;
    if (radio) {
      // A recessed diamond: dark above, light below, with a black inner edge; the check is a
      // black diamond in its middle.
      int side = size | 1, half = side / 2;
      // side is forced odd so the diamond is symmetric. Size 12 gives side 13 and half 6. The
      // check diamond is 6 | 1 = 7 wide, placed at offset 3, so it centres at offset 6.
      canvas.diamond(boxX, boxY, side, c.enabled ? colors::kWindow : colors::kFace);
      canvas.diamondOutline(boxX, boxY, side, colors::kShadow, colors::kHighlight);
      // The second outline, one pixel inside the first, gives a black inner edge along the top and
      // a face-coloured one along the bottom.
      canvas.diamondOutline(boxX + 1, boxY + 1, side - 2, colors::kText, colors::kFace);
      int mark = (half | 1);
      if (c.checked) canvas.diamond(boxX + half - mark / 2, boxY + half - mark / 2, mark, textColor(c));
    } else {
      Rect box{boxX, boxY, size, size};
      canvas.fillRect(box, c.enabled ? colors::kWindow : colors::kFace);
      canvas.bevel(box, colors::kShadow, colors::kHighlight, scale);
      canvas.frameRect(box.inset(scale), colors::kText);
      // A value of 1 draws the tick, and 2 draws a grey square inset three units, used for the
      // indeterminate state.
      if (c.checked == 1) checkMark(boxX, boxY, size);
      if (c.checked == 2) canvas.fillRect(box.inset(3 * scale), colors::kShadow);
    }
    // The caption starts 4 units past the box and is centred vertically in the control.
    int textX = boxX + size + 4 * scale;
    int textY = r.y + (r.h - font.height()) / 2;
    canvas.pushClip(r);
    caption(c, c.text, textX, textY);
    if (c.focused) focusAround(c.text, textX, textY);
    canvas.popClip();
  }

  void sunkenBorder(Rect r) {
    if (custom) {
      canvas.bevel(r, colors::kShadow, colors::kHighlight, scale);
      canvas.frameRect(r.inset(scale), colors::kText);
    } else {
      canvas.frameRect(r, colors::kText);
    }
  }

  // Matches the depth sunkenBorder paints: two units in the custom look (bevel plus black frame),
  // one otherwise.
  int borderWidth() const { return custom ? 2 * scale : scale; }

  void edit(const ControlView& c, Rect r) {
    canvas.fillRect(r, c.enabled ? colors::kWindow : colors::kFace);
    if (c.style & WS_BORDER) sunkenBorder(r);
    // editTextArea is in dialog coordinates taken from pixels. Subtracting pixels.left and
    // pixels.top and adding r moves it onto the canvas, keeping only the border inset.
    Rect area = editTextArea(c, custom, scale);
    Rect inner{area.x + r.x - static_cast<int>(c.pixels.left), area.y + r.y - static_cast<int>(c.pixels.top), area.w,
               area.h};
    // Scroll state is kept per control handle in ViewState, so it persists across paints.
    EditScroll& edit = state.editScroll[c.hwnd];
    int& scroll = edit.offset;
    const std::string& text = c.text;
    size_t selStart = std::min<size_t>(c.selStart, text.size()), selEnd = std::min<size_t>(c.selEnd, text.size());
    int caretX = font.width(std::string_view(text).substr(0, selEnd));
    // A changed textSets means the text was replaced. The scroll resets to 0 and the current caret
    // x is held, which turns off auto-scroll until the caret moves.
    if (edit.textSets != c.textSets) edit = EditScroll{0, c.textSets, caretX};
    if (edit.heldCaretX && *edit.heldCaretX != caretX) edit.heldCaretX.reset();
    // Auto horizontal scroll keeps the caret in view.
    if (!edit.heldCaretX && caretX - scroll > inner.w - 2) scroll = caretX - inner.w + 2 + inner.w / 4;
    // The line above scrolls when the caret passes the right edge. With inner.w 100, caret 150 and
    // scroll 0, scroll becomes 150 - 100 + 2 + 25 = 77. This line handles the left edge, putting
    // the caret a quarter width in from the left, or at scroll 0.
    if (!edit.heldCaretX && caretX - scroll < 0) scroll = std::max(0, caretX - inner.w / 4);
    int x = inner.x - scroll, y = inner.y + (inner.h - font.height()) / 2;
    canvas.pushClip(inner);
    font.draw(canvas, text, x, y, textColor(c));
    // Selected text is drawn twice: first in the normal colour, then over the selection band in
    // the selection colour, clipped to the band.
    if (c.focused && selStart != selEnd) {
      int from = font.width(std::string_view(text).substr(0, selStart));
      int to = font.width(std::string_view(text).substr(0, selEnd));
      Rect band{x + from, y, to - from, font.height()};
      canvas.fillRect(band, colors::kSelection);
      canvas.pushClip(band);
      font.draw(canvas, text, x, y, colors::kSelectionText);
      canvas.popClip();
    }
    // The caret is one scale unit wide, at the end of the selection.
    if (c.focused) canvas.fillRect(Rect{x + caretX, y, scale, font.height()}, colors::kText);
    canvas.popClip();
  }

  void listBox(const ControlView& c, Rect r, int ox, int oy) {
    canvas.fillRect(r, colors::kWindow);
    ScrollBarLayout bar = scrollBarOf(c, itemHeight, scale, custom);
    int border = (c.style & WS_BORDER) ? borderWidth() : 0;
    Rect inner = r.inset(border);
    // The bar's rectangle is in dialog coordinates, so ox is added back to end the text area at
    // the bar's left edge.
    if (c.style & WS_VSCROLL) inner.w = bar.bar.x + ox - inner.x;
    canvas.pushClip(inner);
    // Entry n occupies the rows that the list box's own hit test gives it.
    int rows = std::max(1, r.h / std::max(1, itemHeight));
    // Rows start at r.y and use the same count as scrollBarOf. The loop includes row `rows` so
    // that a partly visible last row is drawn. For example, r.h 100 and itemHeight 16 give 6 rows,
    // so entries topIndex to topIndex + 6 are tried.
    for (int row = 0; row <= rows; ++row) {
      int index = c.topIndex + row;
      if (index >= static_cast<int>(c.items.size())) break;
      Rect line{inner.x, r.y + row * itemHeight, inner.w, itemHeight};
      bool selected = index == c.selection;
      if (selected) canvas.fillRect(line, colors::kSelection);
      font.draw(canvas, c.items[static_cast<size_t>(index)], line.x + 2 * scale,
                line.y + (itemHeight - font.height()) / 2, selected ? colors::kSelectionText : textColor(c));
      if (selected && c.focused) canvas.dottedRect(line, colors::kHighlight);
    }
    // With focus but no selection, or with a selection above the top row, the focus box goes on
    // the first visible row.
    if (c.focused && (c.selection < c.topIndex || c.selection < 0))
      canvas.dottedRect(Rect{inner.x, r.y, inner.w, itemHeight}, colors::kText);
    canvas.popClip();
    // The border is drawn after the items, so that rows reaching the edge cannot cover it. The
    // scroll bar comes last, shifted by the dialog origin.
    if (c.style & WS_BORDER) sunkenBorder(r);
    if (c.style & WS_VSCROLL) paintScrollBar(canvas, bar, scale, ox, oy);
  }

  void control(const ControlView& c, int ox, int oy) {
    Rect r = rectOf(c.pixels, ox, oy);
    // BorShade controls are matched by class name before kind, so their style bits are never read
    // as static or button styles.
    if (classIs(c, "BorShade")) return shade(c, r);
    DWORD buttonKind = c.style & 0x0F;
    switch (c.kind) {
      case ControlKind::Static:
        return staticText(c, r);
      case ControlKind::Edit:
        return edit(c, r);
      case ControlKind::ListBox:
        return listBox(c, r, ox, oy);
      case ControlKind::Button:
        if (buttonKind == BS_CHECKBOX || buttonKind == BS_AUTOCHECKBOX || buttonKind == BS_3STATE ||
            buttonKind == BS_AUTO3STATE)
          return checkOrRadio(c, r, false);
        if (buttonKind == BS_RADIOBUTTON || buttonKind == BS_AUTORADIOBUTTON) return checkOrRadio(c, r, true);
        if (buttonKind == BS_GROUPBOX) {
          // The group frame starts half a text line down, so the caption drawn at r.y sits across
          // its top edge.
          canvas.bevel(Rect{r.x, r.y + font.height() / 2, r.w, r.h - font.height() / 2}, colors::kShadow,
                       colors::kHighlight, scale);
          return caption(c, c.text, r.x + 6 * scale, r.y);
        }
        return pushButton(c, r);
      default:
        return staticText(c, r);
    }
  }

  void disc(int cx, int cy, int radius, Color fill, Color edge) {
    for (int y = -radius; y <= radius; ++y)
      for (int x = -radius; x <= radius; ++x) {
        int d = x * x + y * y;
        // Points within `scale` of the rim take the edge colour, giving an outline one scale
        // thick. With radius 16 at scale 1, points with d from 225 to 256 are edge.
        if (d <= radius * radius) canvas.pixel(cx + x, cy + y, d >= (radius - scale) * (radius - scale) ? edge : fill);
      }
  }

  // The message box's icon: a stop sign with a raised hand, or a sign with a mark.
  void messageIcon(unsigned icon, Rect r) {
    int cx = r.x + r.w / 2, cy = r.y + r.h / 2, radius = r.w / 2;
    if (icon == MB_ICONHAND) {
      disc(cx, cy, radius, rgb(255, 0, 0), colors::kText);
      // The hand is built on a unit of one sixteenth of the icon width. It has a 6 x 5 palm, four
      // fingers 4 units tall above it, and a thumb 2 units out on the left.
      int unit = std::max(1, r.w / 16);
      canvas.fillRect(Rect{cx - 3 * unit, cy - unit, 6 * unit, 5 * unit}, colors::kHighlight);
      for (int finger = 0; finger < 4; ++finger)
        canvas.fillRect(Rect{cx - 3 * unit + finger * 3 * unit / 2, cy - 5 * unit, unit, 4 * unit}, colors::kHighlight);
      canvas.fillRect(Rect{cx - 5 * unit, cy, 2 * unit, unit}, colors::kHighlight);
      return;
    }
    // Exclamation is yellow with a black mark and question is green. Any other icon is blue with
    // an "i". Every mark except the exclamation mark is white.
    Color fill = icon == MB_ICONEXCLAMATION ? rgb(255, 255, 0)
                 : icon == MB_ICONQUESTION  ? rgb(0, 192, 0)
                                            : rgb(0, 0, 255);
    disc(cx, cy, radius, fill, colors::kText);
    const char* mark = icon == MB_ICONEXCLAMATION ? "!" : icon == MB_ICONQUESTION ? "?" : "i";
    Color markColor = icon == MB_ICONEXCLAMATION ? colors::kText : colors::kHighlight;
    font.draw(canvas, mark, cx - font.width(mark) / 2, cy - font.height() / 2, markColor);
  }
};

}  // namespace

ScrollBarLayout scrollBarOf(const ControlView& list, int itemHeight, int scale, bool custom) {
  // Without WS_VSCROLL the layout is empty, so hit tests against it match nothing.
  if (!(list.style & WS_VSCROLL)) return ScrollBarLayout{};
  int w = static_cast<int>(list.pixels.right - list.pixels.left),
      h = static_cast<int>(list.pixels.bottom - list.pixels.top);
  int border = (list.style & WS_BORDER) ? (custom ? 2 * scale : scale) : 0;
  // The bar is 16 units wide, narrowed to a third of the inner height for short lists so the two
  // arrows and a track fit. At scale 1 with height 40 and border 1, it is min(16, 12) = 12.
  int side = std::min(16 * scale, std::max(1, (h - 2 * border) / 3));
  Rect bar{static_cast<int>(list.pixels.left) + w - border - side, static_cast<int>(list.pixels.top) + border, side,
           h - 2 * border};
  // maxTop is the last top index that still fills the view; 10 items with 4 rows give 6.
  int rows = std::max(1, h / std::max(1, itemHeight));
  int maxTop = std::max(0, static_cast<int>(list.items.size()) - rows);
  ScrollBarLayout layout = verticalScrollBar(bar, list.topIndex, maxTop, list.enabled);
  layout.rows = rows;
  layout.maxTop = maxTop;
  return layout;
}

ScrollBarLayout verticalScrollBar(Rect bar, int position, int maxPosition, bool enabled) {
  ScrollBarLayout layout;
  int side = bar.w;
  layout.bar = bar;
  layout.up = Rect{bar.x, bar.y, side, side};
  layout.down = Rect{bar.x, bar.bottom() - side, side, side};
  layout.track = Rect{bar.x, bar.y + side, side, bar.h - 2 * side};
  // The thumb is a square. It exists only when there is something to scroll, the control is
  // enabled, and the track is taller than one square.
  layout.enabled = maxPosition > 0 && enabled && layout.track.h > side;
  if (layout.enabled) {
    int travel = layout.track.h - side;
    // Maps the clamped position onto the track's free length, using a 64-bit product for the
    // multiplication. Travel 60, position 3 and maximum 6 give an offset of 30.
    int offset = static_cast<int>(static_cast<long long>(travel) * std::clamp(position, 0, maxPosition) / maxPosition);
    layout.thumb = Rect{bar.x, layout.track.y + offset, side, side};
  }
  return layout;
}

void paintScrollBar(Canvas& canvas, const ScrollBarLayout& bar, int scale, int ox, int oy) {
  // The layout rectangles are in control or dialog coordinates; ox and oy move them onto the
  // canvas.
  auto at = [ox, oy](Rect r) { return Rect{r.x + ox, r.y + oy, r.w, r.h}; };
  canvas.fillRect(at(bar.bar), colors::kFace);
  // Dithers the track with highlight pixels on every other column, shifted by one on alternate
  // rows, over the face fill.
  for (int y = bar.track.y; y < bar.track.bottom(); ++y)
    for (int x = bar.track.x + (y & 1); x < bar.track.right(); x += 2) canvas.pixel(x + ox, y + oy, colors::kHighlight);
  // A black line marks the bar's left edge, separating it from the list or page.
  canvas.vline(bar.bar.x + ox, bar.bar.y + oy, bar.bar.h, colors::kText);
  for (const Rect* button : {&bar.up, &bar.down}) {
    Rect b = at(*button);
    canvas.fillRect(b, colors::kFace);
    canvas.frameRect(b, colors::kText);
    canvas.bevel(b.inset(scale), colors::kHighlight, colors::kShadow, scale);
    canvas.arrow(b, button == &bar.up, bar.enabled ? colors::kText : colors::kShadow);
  }
  if (bar.enabled) {
    Rect t = at(bar.thumb);
    canvas.fillRect(t, colors::kFace);
    canvas.frameRect(t, colors::kText);
    canvas.bevel(t.inset(scale), colors::kHighlight, colors::kShadow, scale);
  }
}

Rect editTextArea(const ControlView& edit, bool custom, int scale) {
  Rect r = rectOf(edit.pixels, 0, 0);
  // The inset is 3 units in the custom look (its two-unit border plus one) and 2 otherwise, or 0
  // without WS_BORDER. The result is in the same coordinates as pixels.
  return r.inset((edit.style & WS_BORDER) ? (custom ? 3 * scale : 2 * scale) : 0);
}

bool usesCustomLook(const WindowView& view) { return tl::base::equalsIgnoreCase(view.className, "Bordlg"); }

void paintClient(Canvas& canvas, int originX, int originY, const WindowView& view, const Font& font, int itemHeight,
                 int scale, ViewState& state) {
  bool custom = usesCustomLook(view);
  Rect client{originX, originY, static_cast<int>(view.pixels.right - view.pixels.left),
              static_cast<int>(view.pixels.bottom - view.pixels.top)};
  canvas.pushClip(client);
  // Custom-look dialogs get the face colour and others the window colour. The client clip keeps
  // all later drawing inside the client.
  canvas.fillRect(client, custom ? colors::kFace : colors::kWindow);
  // What the program drew with GDI lies on the face, beneath the controls.
  tl::gdi::withWindowSurface(view.hwnd, [&](const tl::gdi::WindowSurface& surface) {
    // The program's GDI drawing is blended by its alpha over the background, each pixel as a block
    // `scale` wide.
    canvas.blend(surface.pixels.data(), surface.width, surface.height, originX, originY, scale);
  });
  Painter painter{canvas, font, scale, custom, state, itemHeight};
  if (view.isMessageBox && state.messageBoxIcon)
    painter.messageIcon(state.messageBoxIcon, Rect{originX + state.iconRect.x, originY + state.iconRect.y,
                                                   state.iconRect.w, state.iconRect.h});
  // Frames and labels first, so that the controls they surround lie on top of them.
  for (bool staticPass : {true, false})
    for (const ControlView& control : view.controls) {
      if (!control.visible) continue;
      // Statics, BorShade controls and group boxes count as static and are painted in the first
      // pass.
      bool isStatic = control.kind == ControlKind::Static || classIs(control, "BorShade") ||
                      (control.kind == ControlKind::Button && (control.style & 0x0F) == BS_GROUPBOX);
      if (isStatic == staticPass) painter.control(control, originX, originY);
    }
  canvas.popClip();
}

}  // namespace tl::host::sdl
