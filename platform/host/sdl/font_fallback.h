// Fonts for the characters the main font lacks (CJK, emoji, other scripts): fontconfig's fonts
// in its order of preference for sans-serif text, the first that has the character.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdl_handles.h"

namespace tl::host::sdl {

class FontFallback {
 public:
  // Fonts open at `dpi` dots per inch, as the main font is.
  explicit FontFallback(unsigned dpi);
  ~FontFallback();
  FontFallback(const FontFallback&) = delete;
  FontFallback& operator=(const FontFallback&) = delete;

  // A font at `pointSize` that has `character`, or null when no installed font has it. The font
  // stays open for the object's lifetime.
  TTF_Font* fontFor(char32_t character, int pointSize);

 private:
  struct Face {
    std::string file;
    int index = 0;
    bool unusable = false;  // SDL_ttf cannot open it
  };
  struct Fontconfig;
  // The index in faces_ of the first usable face that has `character`, or -1.
  int faceFor(char32_t character);

  unsigned dpi_;
  std::unique_ptr<Fontconfig> fontconfig_;  // loaded at the first character asked for
  std::vector<Face> faces_;                 // in fontconfig's order
  std::map<char32_t, int> faceOfCharacter_;
  std::map<std::pair<int, int>, FontPtr> open_;  // by face and point size
};

}  // namespace tl::host::sdl
