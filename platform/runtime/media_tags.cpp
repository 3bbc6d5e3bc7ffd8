/*
 * Holds the connected tag source and cleans the tags that decoders fill in before they are used.
 */
#include "runtime/media_tags.h"

#include "base/text.h"

namespace tl::runtime {
namespace {

std::function<MediaTags()>& connectedSource() {
  static std::function<MediaTags()> source;
  return source;
}

// Invalid sequences are replaced first, so cutTagText backs up over continuation bytes of
// well-formed UTF-8.
std::string validTagText(const std::string& text) { return cutTagText(base::validUtf8Of(text)); }

}  // namespace

MediaTags validTags(MediaTags tags) {
  for (std::string* text : {&tags.title, &tags.artist, &tags.album, &tags.albumArtist, &tags.genre})
    *text = validTagText(*text);
  // An empty extension counts as a picture of no known kind; picture and extension are cleared
  // together.
  if (tags.picture.size() > kMaxEmbeddedPictureBytes || tags.pictureExtension.empty()) {
    tags.picture.clear();
    tags.pictureExtension.clear();
  }
  if (tags.trackNumber < 0) tags.trackNumber = 0;
  return tags;
}

void setMediaTagsSource(std::function<MediaTags()> source) { connectedSource() = std::move(source); }

MediaTags currentMediaTags() { return connectedSource() ? connectedSource()() : MediaTags{}; }

}  // namespace tl::runtime
