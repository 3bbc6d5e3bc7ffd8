// Creative Voice files: the 26-byte header, then blocks in the order they are added.
#pragma once

#include <algorithm>
#include <cstring>

#include "support/builders/bytes.h"

namespace testdata {

class VocBuilder {
 public:
  explicit VocBuilder(const char* signature = "Creative Voice File\x1A", uint16_t firstBlock = 26) {
    Bytes sig(signature, signature + std::min<size_t>(std::strlen(signature), 20));
    sig.resize(20, 0);
    append(bytes_, sig);
    putLE(bytes_, firstBlock, 2);
    putLE(bytes_, 0x010A, 2);  // version 1.10
    putLE(bytes_, 0x1129, 2);  // its check word
  }
  // Type 1 with the length field counting time constant, pack and samples (or as given).
  VocBuilder& soundData(uint8_t timeConstant, uint8_t pack, const Bytes& samples, int64_t lengthField = -1) {
    head(1, lengthField < 0 ? static_cast<uint32_t>(samples.size() + 2) : static_cast<uint32_t>(lengthField));
    bytes_.push_back(timeConstant);
    bytes_.push_back(pack);
    append(bytes_, samples);
    return *this;
  }
  VocBuilder& soundContinue(const Bytes& samples) { return skipped(2, samples); }
  // Type 8: must be followed by a Sound Data block.
  VocBuilder& extended(uint16_t timeConstant, uint8_t pack, uint8_t mode) {
    head(8, 4);
    putLE(bytes_, timeConstant, 2);
    bytes_.push_back(pack);
    bytes_.push_back(mode);
    return *this;
  }
  // Any block as type, 24-bit length and body.
  VocBuilder& skipped(uint8_t type, const Bytes& body) {
    head(type, static_cast<uint32_t>(body.size()));
    append(bytes_, body);
    return *this;
  }
  VocBuilder& typeOnly(uint8_t type) {
    bytes_.push_back(type);
    return *this;
  }
  VocBuilder& terminator() { return typeOnly(0); }
  VocBuilder& raw(const Bytes& more) {
    append(bytes_, more);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  void head(uint8_t type, uint32_t length) {
    bytes_.push_back(type);
    putLE(bytes_, length, 3);
  }
  Bytes bytes_;
};

}  // namespace testdata
