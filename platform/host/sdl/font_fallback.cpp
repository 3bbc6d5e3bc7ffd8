/*
 * Finds a font for a character by asking fontconfig once, on the first request, for all fonts
 * sorted by preference for sans-serif text. It keeps each font's file, face index and character
 * set, then scans them in that order for the first usable one that has the character. faceFor
 * caches the answer per character, including -1 for none. fontFor opens the chosen face with
 * SDL_ttf at the requested size and keeps it open. When SDL_ttf cannot open a face, fontFor marks
 * it unusable and asks faceFor again, which skips it.
 */
#include "font_fallback.h"

#include <fontconfig/fontconfig.h>

namespace tl::host::sdl {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

}  // namespace

// fontconfig's configuration and the fonts it sorts for sans-serif text; the character sets
// belong to the sorted patterns.
struct FontFallback::Fontconfig {
  std::unique_ptr<FcConfig, ConfigDeleter> config;
  std::unique_ptr<FcFontSet, FontSetDeleter> sorted;
  std::vector<FcCharSet*> charsets;  // one for each face
};

FontFallback::FontFallback(unsigned dpi) : dpi_(dpi) {}

FontFallback::~FontFallback() = default;

int FontFallback::faceFor(char32_t character) {
  if (!fontconfig_) {
    fontconfig_ = std::make_unique<Fontconfig>();
    // If the configuration or the pattern fails to load, sorted stays empty and faces_ stays
    // empty, so every character maps to -1 and fontFor returns null.
    fontconfig_->config.reset(FcInitLoadConfigAndFonts());
    std::unique_ptr<FcPattern, PatternDeleter> wanted(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    if (fontconfig_->config && wanted) {
      FcConfigSubstitute(fontconfig_->config.get(), wanted.get(), FcMatchPattern);
      FcDefaultSubstitute(wanted.get());
      FcResult result = FcResultNoMatch;
      fontconfig_->sorted.reset(FcFontSort(fontconfig_->config.get(), wanted.get(), FcFalse, nullptr, &result));
    }
    for (int i = 0; fontconfig_->sorted && i < fontconfig_->sorted->nfont; ++i) {
      FcPattern* font = fontconfig_->sorted->fonts[i];
      FcChar8* file = nullptr;
      FcCharSet* charset = nullptr;
      int index = 0;
      // A font missing either a file or a character set is skipped in both vectors together, so
      // faces_[i] and charsets[i] always describe the same font.
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
        continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      faces_.push_back(Face{reinterpret_cast<const char*>(file), index});
      fontconfig_->charsets.push_back(charset);
    }
  }
  auto known = faceOfCharacter_.find(character);
  // A cached -1 is returned as is. A cached face is reused only while it is still usable;
  // otherwise the scan runs again and the cache entry is overwritten.
  if (known != faceOfCharacter_.end() && (known->second < 0 || !faces_[static_cast<size_t>(known->second)].unusable))
    return known->second;
  int found = -1;
  for (size_t i = 0; i < faces_.size() && found < 0; ++i)
    if (!faces_[i].unusable && FcCharSetHasChar(fontconfig_->charsets[i], character)) found = static_cast<int>(i);
  faceOfCharacter_[character] = found;
  return found;
}

TTF_Font* FontFallback::fontFor(char32_t character, int pointSize) {
  for (;;) {
    int face = faceFor(character);
    if (face < 0) return nullptr;
    auto key = std::pair{face, pointSize};
    if (auto open = open_.find(key); open != open_.end()) return open->second.get();
    Face& chosen = faces_[static_cast<size_t>(face)];
    FontPtr font(TTF_OpenFontIndexDPI(chosen.file.c_str(), pointSize, chosen.index, dpi_, dpi_));
    if (font) return open_.emplace(key, std::move(font)).first->second.get();
    // Loops back to faceFor, whose cache check now fails for this face, so the next face with the
    // character is tried; this ends once no usable face remains.
    chosen.unusable = true;  // the next face that has the character, then
  }
}

}  // namespace tl::host::sdl
