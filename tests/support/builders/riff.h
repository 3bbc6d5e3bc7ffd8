// RIFF chunks and forms, careless ones included: stated sizes that lie, missing pad bytes.
#pragma once

#include <optional>

#include "support/builders/bytes.h"

namespace testdata {

// A chunk; `statedSize` overrides the size field, `pad` adds the pad byte after an odd body.
inline Bytes chunk(const char* id, const Bytes& body, std::optional<uint32_t> statedSize = {}, bool pad = true) {
  Bytes out(id, id + 4);
  putDword(out, statedSize.value_or(static_cast<uint32_t>(body.size())));
  append(out, body);
  if (pad && body.size() % 2) out.push_back(0);
  return out;
}

// A RIFF form (or LIST, by `id`) around `content`; its size is the true one unless `statedSize`
// says otherwise.
inline Bytes form(const char* type, const Bytes& content, std::optional<uint32_t> statedSize = {},
                  const char* id = "RIFF") {
  Bytes body(type, type + 4);
  append(body, content);
  return chunk(id, body, statedSize, false);
}

}  // namespace testdata
