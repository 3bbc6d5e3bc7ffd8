// The `dump` event: the state of a top-level window and its controls.
#include "host/automation/script_runner.h"
#include "user/inspect.h"

namespace tl::automation {
namespace {

// An absent rectangle becomes JSON null; a present one is [left, top, right, bottom], so a control
// at dialog units (7,7)-(57,21) dumps as [7,7,57,21].
host::Json rectJson(const std::optional<RECT>& rect) {
  if (!rect) return nullptr;
  return host::Json::array({rect->left, rect->top, rect->right, rect->bottom});
}

host::Json controlJson(const user::ControlView& control) {
  host::Json json{{"id", control.id},
                  {"class", control.className},
                  {"text", control.text},
                  {"rect", rectJson(control.dialogUnits)},
                  {"enabled", control.enabled},
                  {"visible", control.visible}};
  // Only three kinds add fields to the six common ones: buttons add "checked", list boxes add
  // "items" and "sel", and edits add "sel" as a [start, end] pair, so "sel" differs in shape
  // between list boxes and edits.
  switch (control.kind) {
    case user::ControlKind::Button:
      json["checked"] = control.checked;
      break;
    case user::ControlKind::ListBox:
      json["items"] = control.items;
      json["sel"] = control.selection;
      break;
    case user::ControlKind::Edit:
      json["sel"] = host::Json::array({control.selStart, control.selEnd});
      break;
    default:
      break;
  }
  return json;
}

}  // namespace

host::Json dumpWindow(HWND topLevel) {
  std::optional<user::WindowView> view = user::inspectWindow(topLevel);
  // A window inspectWindow cannot describe still yields a dump event, with a null "template" and
  // no other fields.
  if (!view) return host::Json{{"event", "dump"}, {"template", nullptr}};
  host::Json menu = host::Json::array();
  // An entry without text is kept as null, so positions in the array match positions in the menu.
  for (const user::MenuEntry& entry : view->menu) menu.push_back(entry.text ? host::Json(*entry.text) : host::Json(nullptr));
  host::Json controls = host::Json::array();
  for (const user::ControlView& control : view->controls) controls.push_back(controlJson(control));
  // An empty template name or cursor, and a missing focus id, are written as null rather than ""
  // or 0.
  return host::Json{{"event", "dump"},
                    {"template", view->templateName.empty() ? host::Json(nullptr) : host::Json(view->templateName)},
                    {"title", view->title},
                    {"class", view->className},
                    {"iconic", view->iconic},
                    {"enabled", view->enabled},
                    {"focus", view->focusId ? host::Json(*view->focusId) : host::Json(nullptr)},
                    {"cursor", view->cursor.empty() ? host::Json(nullptr) : host::Json(view->cursor)},
                    {"menu", menu},
                    {"controls", controls}};
}

}  // namespace tl::automation
