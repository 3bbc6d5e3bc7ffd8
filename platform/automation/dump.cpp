// The `dump` event: the state of a top-level window and its controls.
#include "automation/script_runner.h"
#include "user/inspect.h"

namespace tl::automation {
namespace {

// A control without a rectangle logs null; otherwise its dialog-unit rectangle logs as left, top,
// right, bottom.
runtime::LogValue rectValue(const std::optional<RECT>& rect) {
  if (!rect) return nullptr;
  return runtime::LogList{rect->left, rect->top, rect->right, rect->bottom};
}

runtime::LogRecord controlRecord(const user::ControlView& control) {
  runtime::LogRecord record{{"id", control.id},           {"class", control.className},
                            {"text", control.text},       {"rect", rectValue(control.dialogUnits)},
                            {"enabled", control.enabled}, {"visible", control.visible}};
  // Only buttons, list boxes and edits add fields: a button its checked state, a list box its
  // items and selection, an edit its selection start and end as a pair; every other kind logs just
  // the six common fields.
  switch (control.kind) {
    case user::ControlKind::Button:
      record.set("checked", control.checked);
      break;
    case user::ControlKind::ListBox:
      record.set("items", control.items);
      record.set("sel", control.selection);
      break;
    case user::ControlKind::Edit:
      record.set("sel", runtime::LogList{control.selStart, control.selEnd});
      break;
    default:
      break;
  }
  return record;
}

}  // namespace

runtime::LogRecord dumpWindow(HWND topLevel) {
  std::optional<user::WindowView> view = user::inspectWindow(topLevel);
  // A window that can't be inspected still yields a dump event, with a null template and no other
  // fields.
  if (!view) return runtime::LogRecord{{"event", "dump"}, {"template", nullptr}};
  runtime::LogList menu;
  // The menu is logged as its entries' texts only.
  for (const user::MenuEntry& entry : view->menu) menu.push_back(entry.text);
  runtime::LogList controls;
  for (const user::ControlView& control : view->controls) controls.push_back(controlRecord(control));
  // An empty template name or cursor is logged as null.
  return runtime::LogRecord{
      {"event", "dump"},
      {"template", view->templateName.empty() ? runtime::LogValue(nullptr) : runtime::LogValue(view->templateName)},
      {"title", view->title},
      {"class", view->className},
      {"iconic", view->iconic},
      {"enabled", view->enabled},
      {"focus", view->focusId},
      {"cursor", view->cursor.empty() ? runtime::LogValue(nullptr) : runtime::LogValue(view->cursor)},
      {"menu", menu},
      {"controls", controls}};
}

}  // namespace tl::automation
