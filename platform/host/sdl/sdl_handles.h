// Owners for SDL's objects: each frees its object with the library's own function.
#pragma once

#include <memory>

#include <SDL.h>
#include <SDL_ttf.h>

namespace tl::host::sdl {

// Owners' deleters for std::unique_ptr: each hands its pointer to SDL's or SDL_ttf's own release
// function, so an object is freed exactly once, when its owner is reset or goes out of scope. A
// unique_ptr holding null does not call its deleter.
struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
// Surfaces are released with SDL_FreeSurface, fonts with TTF_CloseFont and cursors with
// SDL_FreeCursor, each matching how the library made them.
struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct FontDeleter {
  void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
struct CursorDeleter {
  void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
};

using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;

}  // namespace tl::host::sdl
