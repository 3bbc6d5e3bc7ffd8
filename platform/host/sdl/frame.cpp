/*
 * Computes a window's frame geometry from its client size, style and scale, hit-tests points
 * against it and paints it, and does the same for the system menu popup. frameLayout is the single
 * source of rectangles: bordersAt, hitFrame and paintFrame all read it, so they agree on where the
 * caption, boxes and client lie. All sizes grow linearly with `scale` from a 4-pixel border and a
 * 20-pixel caption at scale 1.
 */
#include "frame.h"

#include <algorithm>

#include "look.h"

namespace tl::host::sdl {

FrameLayout frameLayout(const tl::user::WindowView& view, DWORD style, int scale) {
  FrameLayout layout;
  int clientW = static_cast<int>(view.pixels.right - view.pixels.left);
  int clientH = static_cast<int>(view.pixels.bottom - view.pixels.top);
  // Example at scale 2 with a 300 x 200 client and a caption: border 8, caption 40, so the window
  // is 316 x 256 and the client starts at (8, 48).
  int border = isFullScreen(style) ? 0 : 4 * scale;
  // WS_CAPTION is made of two style bits, and both must be set for a caption to be laid out.
  int captionH = (style & WS_CAPTION) == WS_CAPTION ? 20 * scale : 0;
  layout.width = clientW + 2 * border;
  layout.height = clientH + 2 * border + captionH;
  layout.client = Rect{border, border + captionH, clientW, clientH};
  if (captionH) {
    // The caption is one scale unit shorter than captionH, which leaves room for the black line
    // paintFrame draws under it. The menu and minimize boxes are squares of that height at its
    // left and right ends.
    layout.caption = Rect{border, border, clientW, captionH - scale};
    if (style & WS_SYSMENU) layout.menuBox = Rect{border, border, captionH - scale, captionH - scale};
    if (style & WS_MINIMIZEBOX)
      layout.minimizeBox = Rect{border + clientW - (captionH - scale), border, captionH - scale, captionH - scale};
  }
  return layout;
}

bool isFullScreen(DWORD style) { return (style & WS_MAXIMIZE) && !(style & WS_CAPTION); }

bool isSizable(DWORD style) { return (style & WS_THICKFRAME) && !isFullScreen(style); }

unsigned bordersAt(const FrameLayout& layout, int x, int y, int scale) {
  // The border width is read back from the client's x offset, so a full-screen layout with a
  // border of 0 never reports an edge.
  const int border = layout.client.x, corner = 16 * scale;
  if (border <= 0 || x < 0 || y < 0 || x >= layout.width || y >= layout.height) return 0;
  const bool inBorder = x < border || x >= layout.width - border || y < border || y >= layout.height - border;
  if (!inBorder) return 0;
  // Near a corner the border drags both of its edges.
  unsigned edges = 0;
  // Corner zones reach 16 * scale along each edge, well past the border's depth. For example, at
  // scale 1 a point at (2, 10) lies in the 4-pixel left border and within 16 of the top, giving
  // kLeft | kTop.
  if (x < corner) edges |= kLeft;
  if (x >= layout.width - corner) edges |= kRight;
  if (y < corner) edges |= kTop;
  if (y >= layout.height - corner) edges |= kBottom;
  return edges;
}

FrameHit hitFrame(const FrameLayout& layout, int x, int y) {
  // The boxes lie inside the caption rectangle, so they must be tested before it or a press on
  // them would count as Caption.
  if (layout.client.contains(x, y)) return FrameHit::Client;
  if (layout.menuBox.contains(x, y)) return FrameHit::MenuBox;
  if (layout.minimizeBox.contains(x, y)) return FrameHit::Minimize;
  if (layout.caption.contains(x, y)) return FrameHit::Caption;
  return FrameHit::None;
}

void paintFrame(Canvas& canvas, const FrameLayout& layout, const tl::user::WindowView& view, bool active,
                bool minimizePressed, const Font& font, int scale) {
  Rect whole{0, 0, layout.width, layout.height};
  // The modal frame: a black outline, a raised grey band, a black line round the inside.
  canvas.fillRect(whole, colors::kFace);
  canvas.frameRect(whole, colors::kText);
  canvas.bevel(whole.inset(scale), colors::kHighlight, colors::kShadow, scale);
  // inner encloses caption and client together, one scale unit outside them on every side; without
  // a caption it starts at the client's top.
  Rect inner{layout.client.x - scale, (layout.caption.w ? layout.caption.y : layout.client.y) - scale,
             layout.client.w + 2 * scale,
             layout.client.bottom() - (layout.caption.w ? layout.caption.y : layout.client.y) + 2 * scale};
  canvas.frameRect(inner, colors::kText);
  if (layout.caption.w == 0) return;
  Rect bar = layout.caption;
  canvas.fillRect(bar, active ? colors::kActiveCaption : colors::kInactiveCaption);
  canvas.hline(bar.x, bar.bottom(), bar.w, colors::kText);
  Rect textArea = bar;
  if (layout.menuBox.w) {
    Rect box = layout.menuBox;
    canvas.fillRect(box, colors::kFace);
    canvas.vline(box.right(), box.y, box.h, colors::kText);
    // The control-menu box shows a bar like the space bar that opens it.
    int barW = box.w * 3 / 5, barH = std::max(2 * scale, box.h / 7);
    // Example with a 19-pixel box at scale 1: the bar is 11 wide and max(2, 2) = 2 tall, centred,
    // with a black copy one unit down and right as its shadow.
    Rect key{box.x + (box.w - barW) / 2, box.y + (box.h - barH) / 2, barW, barH};
    canvas.fillRect(Rect{key.x + scale, key.y + scale, key.w, key.h}, colors::kText);
    canvas.fillRect(key, colors::kHighlight);
    canvas.frameRect(key, colors::kShadow);
    // The title area starts after the box and its one-unit divider line.
    textArea.x = box.right() + scale, textArea.w -= box.w + scale;
  }
  if (layout.minimizeBox.w) {
    Rect box = layout.minimizeBox;
    canvas.vline(box.x - scale, box.y, box.h, colors::kText);
    canvas.fillRect(box, colors::kFace);
    if (minimizePressed) {
      // When pressed, the button gets a thin dark top-left edge and its glyph moves one unit down
      // and right, so it looks pushed in.
      canvas.bevel(box, colors::kShadow, colors::kFace, scale);
    } else {
      canvas.bevel(box, colors::kHighlight, colors::kShadow, 2 * scale);
    }
    Rect glyph = box;
    if (minimizePressed) glyph.x += scale, glyph.y += scale;
    canvas.arrow(glyph, false, colors::kText);
    textArea.w -= box.w + scale;
  }
  canvas.pushClip(textArea);
  int textW = font.width(view.title);
  // The title is centred in the remaining width but kept at least 2 * scale from the left edge.
  // The clip pushed above cuts off a title too long to fit before it reaches the boxes.
  int x = textArea.x + std::max(2 * scale, (textArea.w - textW) / 2);
  font.draw(canvas, view.title, x, bar.y + (bar.h - font.height()) / 2, active ? colors::kHighlight : colors::kText);
  canvas.popClip();
}

MenuPopup layoutMenu(const std::vector<tl::user::MenuEntry>& entries, int x, int y, const Font& font, int scale) {
  MenuPopup menu;
  menu.entries = entries;
  int widest = 0;
  // Only entries with text count toward the width, measured on the text parseCaption returns;
  // separators add height only.
  for (const auto& entry : entries)
    if (entry.text) widest = std::max(widest, font.width(parseCaption(*entry.text, true).text));
  // Each text row is the font height plus 4 * scale, and each separator is 8 * scale. Rows stack
  // from 2 * scale below the top and span the width less 2 * scale on each side.
  int rowH = font.height() + 4 * scale, separatorH = 8 * scale;
  int w = widest + 40 * scale;
  int rowY = y + 2 * scale;
  for (const auto& entry : entries) {
    int h = entry.text ? rowH : separatorH;
    menu.rows.push_back(Rect{x + 2 * scale, rowY, w - 4 * scale, h});
    rowY += h;
  }
  // The box adds 2 * scale below the last row, matching the padding above the first row.
  menu.box = Rect{x, y, w, rowY - y + 2 * scale};
  return menu;
}

bool menuEntryUsable(const tl::user::MenuEntry& entry, bool iconic) {
  if (!entry.text || !entry.enabled) return false;
  switch (entry.id) {
    case SC_RESTORE:
      return iconic;
    case SC_MINIMIZE:
      return !iconic;
    case SC_SIZE:
    case SC_MAXIMIZE:
    case SC_MOVE:
      return false;
    default:
      return true;
  }
}

int menuEntryAt(const MenuPopup& menu, int x, int y) {
  // Separators are never returned as hits, so a press on one gives -1, the same as a press outside
  // the menu.
  for (size_t i = 0; i < menu.rows.size(); ++i)
    if (menu.rows[i].contains(x, y) && menu.entries[i].text) return static_cast<int>(i);
  return -1;
}

void paintMenu(Canvas& canvas, const MenuPopup& menu, bool iconic, const Font& font, int scale) {
  Rect box = menu.box;
  // A solid black copy, offset 2 * scale down and right, is painted first and then covered by the
  // box, leaving a drop shadow.
  canvas.fillRect(Rect{box.x + 2 * scale, box.y + 2 * scale, box.w, box.h}, colors::kText);
  canvas.fillRect(box, colors::kWindow);
  canvas.frameRect(box, colors::kText);
  for (size_t i = 0; i < menu.entries.size(); ++i) {
    const auto& entry = menu.entries[i];
    Rect row = menu.rows[i];
    if (!entry.text) {
      canvas.hline(row.x, row.y + row.h / 2, row.w, colors::kText);
      continue;
    }
    bool highlighted = static_cast<int>(i) == menu.highlighted;
    // An entry that is not usable stays grey even while highlighted; the highlight band is still
    // drawn behind it.
    if (highlighted) canvas.fillRect(row, colors::kSelection);
    Color color = !menuEntryUsable(entry, iconic) ? colors::kGrayText
                  : highlighted                   ? colors::kSelectionText
                                                  : colors::kText;
    font.draw(canvas, *entry.text, row.x + 14 * scale, row.y + 2 * scale, color, true);
  }
}

}  // namespace tl::host::sdl
