// A Wayland client that drags files as a file manager does: a small window of one colour that,
// when the pointer presses on it, starts a drag offering the text/uri-list given as its argument.
// It prints "ready" once its window is on the screen, "accepted" while a window would take the
// drop, and ends after the drag: 0 when the target took the drop (finished it, or was sent the
// list after the drop: SDL 2.26 never finishes a drop), 1 when it was refused or cancelled.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kSide = 64;
constexpr uint32_t kColour = 0xFF2468AC;  // opaque; the test looks for it on the screen

struct Client {
  std::string uriList;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  wl_data_device_manager* dataDeviceManager = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_surface* surface = nullptr;
  wl_data_device* dataDevice = nullptr;
  bool shown = false;
  bool dropped = false;  // the drop was performed on a target
  int result = -1;  // set when the drag has ended
};

wl_buffer* makeBuffer(wl_shm* shm) {
  const int stride = kSide * 4, size = stride * kSide;
  int fd = memfd_create("drag-source", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return close(fd), nullptr;
  auto* pixels = static_cast<uint32_t*>(data);
  for (int i = 0; i < kSide * kSide; ++i) pixels[i] = kColour;
  munmap(data, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kSide, kSide, stride, WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

void onSend(void* data, wl_data_source*, const char* mimeType, int32_t fd) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(mimeType, "text/uri-list") == 0) {
    const char* text = client->uriList.data();
    size_t left = client->uriList.size();
    while (left > 0) {
      ssize_t written = write(fd, text, left);
      if (written <= 0) break;
      text += written, left -= static_cast<size_t>(written);
    }
  }
  close(fd);
  if (client->dropped) client->result = 0;
}
// The window under the pointer accepts the list: the test lets go of the button then.
void onTarget(void*, wl_data_source*, const char* mimeType) {
  if (mimeType) std::printf("accepted\n"), std::fflush(stdout);
}
// A target that took the list without finishing the drop (SDL 2.26) then has it cancelled as it
// lets the offer go: the outcome first known stands.
void onCancelled(void* data, wl_data_source*) {
  auto* client = static_cast<Client*>(data);
  if (client->result < 0) client->result = 1;
}
void onDropPerformed(void* data, wl_data_source*) { static_cast<Client*>(data)->dropped = true; }
void onFinished(void* data, wl_data_source*) { static_cast<Client*>(data)->result = 0; }
void onAction(void*, wl_data_source*, uint32_t) {}
const wl_data_source_listener kSourceListener{onTarget, onSend, onCancelled, onDropPerformed, onFinished, onAction};

void onButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
  auto* client = static_cast<Client*>(data);
  if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  wl_data_source* source = wl_data_device_manager_create_data_source(client->dataDeviceManager);
  wl_data_source_add_listener(source, &kSourceListener, client);
  wl_data_source_offer(source, "text/uri-list");
  wl_data_source_set_actions(source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
  wl_data_device_start_drag(client->dataDevice, source, client->surface, nullptr, serial);
}
void onEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void onLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void onMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void onAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, uint32_t) {}
void onAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void onAxisSteps(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointerListener{onEnter,      onLeave,    onMotion,    onButton,   onAxis,
                                           onFrame,      onAxisSource, onAxisStop, onAxisSteps, onAxisSteps};

void onPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener{onPing};

void onConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* client = static_cast<Client*>(data);
  xdg_surface_ack_configure(surface, serial);
  if (client->shown) return;
  wl_surface_attach(client->surface, makeBuffer(client->shm), 0, 0);
  wl_surface_commit(client->surface);
  client->shown = true;
}
const xdg_surface_listener kSurfaceListener{onConfigure};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* client = static_cast<Client*>(data);
  auto bind = [&](const wl_interface* type, uint32_t version) { return wl_registry_bind(registry, name, type, version); };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0)
    client->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    client->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !client->seat)
    client->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
  else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0)
    client->dataDeviceManager = static_cast<wl_data_device_manager*>(bind(&wl_data_device_manager_interface, 3));
  else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
    client->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
}
void onGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemoved};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URI-LIST\n", argv[0]);
    return 2;
  }
  Client client;
  client.uriList = argv[1];
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::fprintf(stderr, "no Wayland compositor\n"), 2;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &client);
  wl_display_roundtrip(display);
  if (!client.compositor || !client.shm || !client.seat || !client.dataDeviceManager || !client.wmBase)
    return std::fprintf(stderr, "the compositor lacks what a drag needs\n"), 2;
  xdg_wm_base_add_listener(client.wmBase, &kWmBaseListener, nullptr);
  wl_pointer_add_listener(wl_seat_get_pointer(client.seat), &kPointerListener, &client);
  client.dataDevice = wl_data_device_manager_get_data_device(client.dataDeviceManager, client.seat);
  client.surface = wl_compositor_create_surface(client.compositor);
  xdg_surface* shell = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
  xdg_surface_add_listener(shell, &kSurfaceListener, &client);
  xdg_toplevel_set_title(xdg_surface_get_toplevel(shell), "drag source");
  wl_surface_commit(client.surface);
  bool announced = false;
  while (client.result < 0 && wl_display_dispatch(display) >= 0) {
    if (client.shown && !announced) {
      wl_display_roundtrip(display);
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
  }
  std::printf(client.result == 0 ? "dropped\n" : "cancelled\n");
  wl_display_disconnect(display);
  return client.result == 0 ? 0 : 1;
}
