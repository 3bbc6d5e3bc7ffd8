// Parsed profile files, kept per file and reused while the file on disk is unchanged.
#pragma once

#include <memory>
#include <string>

#include "profile_text.h"

namespace tl::kernel {

// A larger profile is not a settings file: it reads as unreadable and is never rewritten.
constexpr size_t kMaxProfileBytes = 16u << 20;

enum class ProfileRead { Read, Missing, Failed };

struct LoadedProfile {
  ProfileRead result = ProfileRead::Missing;
  std::shared_ptr<const ProfileText> text;  // set when read
};

// The parsed text of the regular file at `path`, from the cache while its identity, size and
// times are those it had when it was parsed. Anything that is not a regular file, or is larger
// than the limit, is Failed; it is never opened in a way that could block.
LoadedProfile loadProfileFile(const std::string& path);

// Forgets every parsed file.
void resetProfileCache();

}  // namespace tl::kernel
