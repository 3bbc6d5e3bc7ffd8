// A fixture with the sdl display's real font at 10 points (scale 1); a test skips where SDL_ttf
// cannot start or the font cannot be found.
#pragma once

#include <gtest/gtest.h>

#include <exception>

#include "host/sdl/text.h"

namespace tl::host::sdl {

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TTF_Init() != 0) GTEST_SKIP() << "SDL_ttf cannot start";
    try {
      font_ = &fonts_.font(10);
    } catch (const std::exception& fault) {
      GTEST_SKIP() << fault.what();
    }
  }

  FontSet fonts_{1};
  const Font* font_ = nullptr;
};

}  // namespace tl::host::sdl
