// The `dump` event: the state of a top-level window and its controls.
#include "automation/script_runner.h"
#include "user/inspect.h"

namespace tl::automation {
namespace {

runtime::Json rectJson(const std::optional<RECT>& rect) {
  if (!rect) return nullptr;
  return runtime::Json::array({rect->left, rect->top, rect->right, rect->bottom});
}

runtime::Json controlJson(const user::ControlView& control) {
  runtime::Json json{{"id", control.id},           {"class", control.className},
                     {"text", control.text},       {"rect", rectJson(control.dialogUnits)},
                     {"enabled", control.enabled}, {"visible", control.visible}};
  switch (control.kind) {
    case user::ControlKind::Button:
      json["checked"] = control.checked;
      break;
    case user::ControlKind::ListBox:
      json["items"] = control.items;
      json["sel"] = control.selection;
      break;
    case user::ControlKind::Edit:
      json["sel"] = runtime::Json::array({control.selStart, control.selEnd});
      break;
    default:
      break;
  }
  return json;
}

}  // namespace

runtime::Json dumpWindow(HWND topLevel) {
  std::optional<user::WindowView> view = user::inspectWindow(topLevel);
  if (!view) return runtime::Json{{"event", "dump"}, {"template", nullptr}};
  runtime::Json menu = runtime::Json::array();
  for (const user::MenuEntry& entry : view->menu)
    menu.push_back(entry.text ? runtime::Json(*entry.text) : runtime::Json(nullptr));
  runtime::Json controls = runtime::Json::array();
  for (const user::ControlView& control : view->controls) controls.push_back(controlJson(control));
  return runtime::Json{
      {"event", "dump"},
      {"template", view->templateName.empty() ? runtime::Json(nullptr) : runtime::Json(view->templateName)},
      {"title", view->title},
      {"class", view->className},
      {"iconic", view->iconic},
      {"enabled", view->enabled},
      {"focus", view->focusId ? runtime::Json(*view->focusId) : runtime::Json(nullptr)},
      {"cursor", view->cursor.empty() ? runtime::Json(nullptr) : runtime::Json(view->cursor)},
      {"menu", menu},
      {"controls", controls}};
}

}  // namespace tl::automation
