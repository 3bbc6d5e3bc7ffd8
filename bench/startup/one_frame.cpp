// The floor for any SDL program here: one window, one frame presented, and a picture of it
// written into DIR (as the player does with TONLARK_SDL_SNAPSHOT), then out.
//   one_frame DIR
#include <SDL.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: one_frame DIR\n");
    return 2;
  }
  // A window surface without a GL context behind it, the cheapest way SDL has to show a frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("one frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480, 300, 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) return 1;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 192, 192, 192));
  SDL_UpdateWindowSurface(window);
  const std::string file = std::string(argv[1]) + "/frame.bmp";
  SDL_SaveBMP(surface, (file + ".part").c_str());
  std::rename((file + ".part").c_str(), file.c_str());
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
