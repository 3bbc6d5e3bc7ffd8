/*
 * Builds the player's tags for a file FFmpeg has already opened. tagsOf fills each text field
 * through tagText, which searches the container's dictionary before the sound stream's. It then
 * takes the first attached picture whose codec pictureExtension maps to an extension and whose
 * bytes fit kMaxEmbeddedPictureBytes. The result is copied out, so it does not depend on `format`
 * afterwards.
 */
#include "libav_tags.h"

#include <initializer_list>
#include <string>

namespace tl::host::ffmpeg {
namespace {

// The value of the first of `keys` (any case) in either dictionary, the container's first.
std::string tagText(const AVDictionary* container, const AVDictionary* stream,
                    std::initializer_list<const char*> keys) {
  // Container first: its value wins even when the stream has one. A null stream dictionary simply
  // finds nothing.
  for (const AVDictionary* dictionary : {container, stream}) {
    for (const char* key : keys) {
      const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
      // Empty values are skipped, so the next key or dictionary is tried. For example, with
      // {"album_artist", "albumartist"} and neither key in the container, the stream's
      // "albumartist" is taken.
      if (entry && entry->value && *entry->value) return runtime::cutTagText(entry->value);
    }
  }
  return {};
}

// Null for any other codec, which makes tagsOf skip that picture.
const char* pictureExtension(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MJPEG:
      return ".jpg";
    case AV_CODEC_ID_PNG:
      return ".png";
    case AV_CODEC_ID_GIF:
      return ".gif";
    case AV_CODEC_ID_BMP:
      return ".bmp";
    case AV_CODEC_ID_WEBP:
      return ".webp";
    default:
      return nullptr;
  }
}

}  // namespace

runtime::MediaTags tagsOf(const AVFormatContext& format, int soundStream) {
  // A negative or out-of-range index leaves only the container's tags.
  const AVDictionary* stream =
      soundStream >= 0 && unsigned(soundStream) < format.nb_streams ? format.streams[soundStream]->metadata : nullptr;
  const AVDictionary* container = format.metadata;
  runtime::MediaTags tags;
  tags.title = tagText(container, stream, {"title"});
  tags.artist = tagText(container, stream, {"artist"});
  tags.album = tagText(container, stream, {"album"});
  tags.albumArtist = tagText(container, stream, {"album_artist", "albumartist"});
  tags.genre = tagText(container, stream, {"genre"});
  tags.trackNumber = runtime::trackNumberOf(tagText(container, stream, {"track", "tracknumber"}));
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& picture = *format.streams[i];
    const char* extension = pictureExtension(picture.codecpar->codec_id);
    const AVPacket& bytes = picture.attached_pic;
    // A stream is skipped unless it is cover art, of a known kind, and has between 1 byte and the
    // limit.
    if (!(picture.disposition & AV_DISPOSITION_ATTACHED_PIC) || !extension || !bytes.data || bytes.size <= 0 ||
        size_t(bytes.size) > runtime::kMaxEmbeddedPictureBytes)
      continue;
    tags.picture.assign(reinterpret_cast<const char*>(bytes.data), size_t(bytes.size));
    tags.pictureExtension = extension;
    // Only the first qualifying picture is kept.
    break;
  }
  return tags;
}

}  // namespace tl::host::ffmpeg
