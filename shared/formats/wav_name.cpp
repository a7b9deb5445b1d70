#include "shared/formats/wav_name.h"

#include <cctype>

bool NamesWavFile(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const std::string own = slash == std::string::npos ? name : name.substr(slash + 1);
  // ".wav" alone is a hidden file without an extension, not a WAV name.
  if (own.size() <= 4) return false;
  std::string tail = own.substr(own.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".wav";
}
